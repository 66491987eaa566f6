#include "StatusBarPresenter.h"

StatusBarPresenter::State StatusBarPresenter::present(const std::optional<QString> &selectedFile,
                                                      const std::optional<QString> &gitUserName,
                                                      const QString &appVersion, const QString &buildNumber)
{
    State s;
    if (selectedFile) {
        s.fileLabel = *selectedFile;
        s.fileToolTip = *selectedFile;
    } else {
        s.fileLabel = QStringLiteral("No file selected");
    }
    s.versionText = QStringLiteral("v%1 (%2)")
                        .arg(appVersion.isEmpty() ? QStringLiteral("1.1.0") : appVersion,
                             buildNumber.isEmpty() ? QStringLiteral("1") : buildNumber);
    s.gitUserVisible = gitUserName.has_value();
    s.gitUserName = gitUserName.value_or(QString());
    return s;
}
