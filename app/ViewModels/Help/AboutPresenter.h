#pragma once

#include <QString>

/// The fixed texts of the about window.
namespace AboutPresenter {

QString applicationName();
QString tagline();

/// "Version 2.0 (57)"; an empty version reads 1.1.0 and an empty build number 1, as the
/// status bar shows them.
QString versionLine(const QString &version, const QString &buildNumber);

/// The informative text of the "Credits" alert: who made the program, what it is built on,
/// and whom it thanks.
QString creditsText();

} // namespace AboutPresenter
