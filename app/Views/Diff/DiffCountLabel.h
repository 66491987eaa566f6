#pragma once

#include <QWidget>

class QLabel;

/// One count of a diff header: the number of added lines beside a green filled circle with a
/// plus, or of removed lines beside a red one with a minus, in the caption size. Hidden while
/// the count is 0.
class DiffCountLabel : public QWidget {
    Q_OBJECT
public:
    enum class Kind { added, removed };

    DiffCountLabel(Kind kind, QWidget *parent = nullptr);

    void setCount(int count);
    int count() const { return m_count; }
    /// The number as shown ("12").
    QString text() const;

    /// The caption a header shows after its counts when they are of the lines shown only
    /// (a diff cut at the read cap), so they never read as the whole change's; hidden until
    /// given a text.
    static QLabel *scopeCaption(QWidget *parent);

protected:
    void changeEvent(QEvent *event) override;

private:
    void restyle();

    Kind m_kind;
    int m_count = 0;
    QLabel *m_symbol;
    QLabel *m_number;
};
