#pragma once

#include "ViewModels/GitHub/GitHubSheetServices.h"

#include <QString>
#include <functional>

class GitHubService;
class QDialog;
class QWidget;

/// Builds the GitHub dialogs of a main window. `gitHub` may be null where no account service
/// exists (then only public clones work and the sign-in controls are hidden).
namespace GitHubSheets {

using Services = GitHubSheetServices;

/// `open` receives the folder of a finished clone.
QDialog *cloneDialog(const Services &services, QWidget *parent, std::function<void(const QString &)> open);
/// Needs the account service; without one it is a sheet that says so.
QDialog *createRepositoryDialog(const Services &services, QWidget *parent, std::function<void(const QString &)> open);
QDialog *signInSheet(GitHubService &gitHub, const Services &services, QWidget *parent);

} // namespace GitHubSheets
