/*
 * Builds the dialogs for cloning, for creating a repository and for signing in, each a view model
 * joined to its widget. The model is made first because the dialog takes it by reference, then
 * becomes the dialog's child, so that deleting the dialog deletes both. Results leave through the
 * caller's `open`, and the clone dialog can raise the sign-in sheet over itself. Nothing is shown
 * here: each function returns a dialog that the caller still has to open.
 */
#include "GitHubSheets.h"

#include "ViewModels/GitHub/CloneDialogViewModel.h"
#include "ViewModels/GitHub/CreateRepositoryViewModel.h"
#include "ViewModels/GitHub/GitHubSignInViewModel.h"
#include "Views/GitHub/CloneDialog.h"
#include "Views/GitHub/CreateRepositoryDialog.h"
#include "Views/GitHub/GitHubSignInSheet.h"

#include <GitHub/GitHubService.h>

#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QGuiApplication>
#include <QPointer>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace GitHubSheets {

namespace {

// The server credentials may go to: the account service's; with its address refused, or
// without a service, none.
QUrl gitHubRoot(const GitHubService *gitHub) { return gitHub ? gitHub->webRoot() : QUrl(); }

} // namespace

QDialog *cloneDialog(const Services &services, QWidget *parent, std::function<void(const QString &)> open)
{
    GitHubService *gitHub = services.gitHub;
    CloneDialogViewModel::Options options;
    options.gitHubRoot = gitHubRoot(gitHub);
    options.defaultFolder = QDir::homePath();
    options.activity = services.activity;
    options.gitHub = gitHub;
    options.gitRunner = services.gitRunner;
    // Without a service `currentToken` stays unset, so the model has to cope with an empty
    // function.
    if (gitHub) {
        // Two outcomes are folded into one callback: a success passes on the optional token, which
        // may itself be empty, with an empty message; a failure passes nullopt with the error's
        // description. The message is what tells "no token" from "could not be read".
        options.currentToken = [gitHub](QObject *context, CloneDialogViewModel::TokenDone done) {
            gitHub->currentToken(context, [done](const GitHubResult<std::optional<QString>> &result) {
                if (result)
                    done(result.value(), QString());
                else
                    done(std::nullopt, result.error().description());
            });
        };
    }
    auto *model = new CloneDialogViewModel(std::move(options));
    auto *dialog = new CloneDialog(*model, services.prompter, parent);
    model->setParent(dialog);
    QObject::connect(dialog, &CloneDialog::cloned, dialog, [open](const QString &path) { open(path); });
    if (gitHub) {
        // `services` is captured by value because the signal comes long after this function has
        // returned, when the caller's object may be gone.
        QObject::connect(dialog, &CloneDialog::signInRequested, dialog, [gitHub, services, dialog] {
            QDialog *sheet = signInSheet(*gitHub, services, dialog);
            // No pointer to the sheet is kept, so it deletes itself on closing; otherwise each
            // sign-in would leave a closed one under the dialog.
            sheet->setAttribute(Qt::WA_DeleteOnClose);
            sheet->open();
        });
    }
    return dialog;
}

QDialog *createRepositoryDialog(const Services &services, QWidget *parent, std::function<void(const QString &)> open)
{
    GitHubService *gitHub = services.gitHub;
    // The view model takes the service by reference, so null has to be dealt with before `*gitHub`
    // below.
    if (!gitHub) {
        auto *dialog = new QDialog(parent);
        dialog->setWindowTitle(QStringLiteral("Create New Repository"));
        auto *layout = new QVBoxLayout(dialog);
        layout->addWidget(new QLabel(QStringLiteral("No GitHub account service is available here."), dialog));
        auto *close = new QPushButton(QStringLiteral("Close"), dialog);
        QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::reject);
        layout->addWidget(close);
        return dialog;
    }
    auto *model = new CreateRepositoryViewModel({.gitHub = *gitHub,
                                                 .preferences = services.preferences,
                                                 .gitHubRoot = gitHubRoot(gitHub),
                                                 .homeFolder = QDir::homePath(),
                                                 .notifier = services.notifier,
                                                 .gitRunner = services.gitRunner});
    auto *dialog = new CreateRepositoryDialog(*model, services.prompter, parent);
    model->setParent(dialog);
    QObject::connect(model, &CreateRepositoryViewModel::created, dialog,
                     [open](const QString &, const QString &path) {
                         // An empty path names no folder to open, so `open` is not called for it.
                         if (!path.isEmpty())
                             open(path);
                     });
    return dialog;
}

QDialog *signInSheet(GitHubService &gitHub, const Services &services, QWidget *parent)
{
    auto *model = new GitHubSignInViewModel({
        .gitHub = gitHub,
        .keychain = services.keychain,
        .preferences = services.preferences,
        .copyToClipboard = [](const QString &code) { QGuiApplication::clipboard()->setText(code); },
        .openURL = [](const QString &address) { QDesktopServices::openUrl(QUrl(address)); },
    });
    auto *sheet = new GitHubSignInSheet(*model, parent);
    model->setParent(sheet);
    return sheet;
}

} // namespace GitHubSheets
