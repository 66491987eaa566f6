#include "AboutPresenter.h"

namespace AboutPresenter {

QString applicationName() { return QStringLiteral("ZeltoWorks"); }

QString tagline() { return QStringLiteral("Visual diff viewer for Claude Code"); }

QString versionLine(const QString &version, const QString &buildNumber)
{
    return QStringLiteral("Version %1 (%2)")
        .arg(version.isEmpty() ? QStringLiteral("1.1.0") : version,
             buildNumber.isEmpty() ? QStringLiteral("1") : buildNumber);
}

QString creditsText()
{
    // Only what the program really links: the list is for the user's information, and a
    // component named here that is not shipped would mislead.
    return QStringLiteral("Developed by the ZeltoWorks team.\n\n"
                          "Built with:\n"
                          "• Qt 6 (The Qt Company and the Qt Project contributors), under the LGPL\n"
                          "• libsecret (the GNOME project), under the LGPL\n"
                          "• Git (the Git project), run as a separate program\n\n"
                          "Thanks to everyone who reported problems and tried early builds, and to the "
                          "Claude Code community.");
}

} // namespace AboutPresenter
