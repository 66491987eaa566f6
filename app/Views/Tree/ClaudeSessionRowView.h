#pragma once

#include "Models/FileItem.h"

#include <QWidget>

/// One recorded agent session in the sidebar: its time of day, then how many files it changed.
class ClaudeSessionRowView : public QWidget {
    Q_OBJECT
public:
    explicit ClaudeSessionRowView(const ClaudeSession &session, QWidget *parent = nullptr);

    /// "<count> files changed", the same words for every count.
    static QString filesChangedText(const ClaudeSession &session);
};
