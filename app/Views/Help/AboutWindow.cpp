/*
 * Shows the application's logo, name, version and tagline, with a button for the credits. The
 * texts come from AboutPresenter and are set once at construction, so nothing is refreshed later.
 * The credits appear through the prompter, which is held by reference and must outlive the window.
 */
#include "AboutWindow.h"

#include "AppLogo.h"

#include "Services/Prompter.h"
#include "ViewModels/Help/AboutPresenter.h"
#include "Views/Common/Dividers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

AboutWindow::AboutWindow(const QString &version, const QString &buildNumber, Prompter &prompter, QWidget *parent)
    : QDialog(parent), m_prompter(prompter)
{
    setObjectName(QStringLiteral("aboutWindow"));
    setWindowTitle(QStringLiteral("About ZeltoWorks"));
    setFixedSize(400, 500);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(30, 30, 30, 30);
    layout->setSpacing(20);
    layout->addStretch(1);

    auto *identity = new QVBoxLayout;
    identity->setSpacing(12);
    identity->addWidget(appLogoLabel(128, this), 0, Qt::AlignHCenter);
    auto *name = new QLabel(AboutPresenter::applicationName(), this);
    name->setObjectName(QStringLiteral("aboutName"));
    QFont big = font();
    // Scales from the window's own font, so the name follows the user's font size: a 10 point font
    // gives 22 points.
    big.setPointSizeF(big.pointSizeF() * 2.2);
    big.setBold(true);
    name->setFont(big);
    identity->addWidget(name, 0, Qt::AlignHCenter);
    auto *versionLine = new QLabel(AboutPresenter::versionLine(version, buildNumber), this);
    versionLine->setObjectName(QStringLiteral("aboutVersion"));
    versionLine->setForegroundRole(QPalette::PlaceholderText);
    // Selectable so that the version can be copied, for instance into a bug report.
    versionLine->setTextInteractionFlags(Qt::TextSelectableByMouse);
    identity->addWidget(versionLine, 0, Qt::AlignHCenter);
    layout->addLayout(identity);

    layout->addWidget(horizontalDivider(this));
    auto *tagline = new QLabel(AboutPresenter::tagline(), this);
    tagline->setObjectName(QStringLiteral("aboutTagline"));
    QFont headline = font();
    headline.setBold(true);
    tagline->setFont(headline);
    layout->addWidget(tagline, 0, Qt::AlignHCenter);
    layout->addWidget(horizontalDivider(this));

    auto *buttons = new QHBoxLayout;
    auto *credits = new QPushButton(QStringLiteral("Credits"), this);
    credits->setObjectName(QStringLiteral("aboutCredits"));
    // Push buttons in a dialog are auto-default, so Credits would take over Return whenever it had
    // the focus. Switched off, Return stays with OK.
    credits->setAutoDefault(false);
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("aboutOK"));
    ok->setDefault(true);
    buttons->addWidget(credits);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    layout->addLayout(buttons);
    layout->addStretch(1);

    connect(credits, &QPushButton::clicked, this, &AboutWindow::showCredits);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    // The keyboard starts where Return goes: on OK, not on the first button of the row.
    ok->setFocus();
}

// Leaves the window open; only OK or closing it ends the dialog.
void AboutWindow::showCredits() { m_prompter.alert(QStringLiteral("Credits"), AboutPresenter::creditsText()); }

#include "moc_AboutWindow.cpp"
