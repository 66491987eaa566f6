#pragma once

#include <QTextBrowser>

/// The rendered Markdown page. A rich-text browser runs no scripts; on top of that this one
/// fetches nothing (whatever resource a page names gets InertTextDocument's refusal, so a
/// preview never reads a file or the network), and a clicked link leaves for the desktop's
/// handler only when it is http, https or mailto. Other links do nothing.
class MarkdownPreviewView : public QTextBrowser {
    Q_OBJECT
public:
    explicit MarkdownPreviewView(QWidget *parent = nullptr);

    /// Shows `markdown`, keeping the scroll position.
    void setMarkdown(const QString &markdown);

    /// Where a click on `url` goes; replaced in tests. The default opens it with QDesktopServices.
    void setLinkOpener(std::function<void(const QUrl &)> opener) { m_opener = std::move(opener); }

    QVariant loadResource(int type, const QUrl &name) override;

protected:
    /// A theme switched while the page is shown draws the page again in its colours.
    void changeEvent(QEvent *event) override;

private:
    std::function<void(const QUrl &)> m_opener;
    QString m_markdown;
    QString m_shown;
};
