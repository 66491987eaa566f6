#pragma once

#include <QString>
#include <QWidget>

class QVariantAnimation;

/// The "Claude is thinking..." row: a named image from the resources turning once every two
/// seconds, or a busy bar when no image is named (or the resources have none by that name).
class ProcessingIndicator : public QWidget {
    Q_OBJECT
public:
    explicit ProcessingIndicator(const QString &imageName = QString(), QWidget *parent = nullptr);
    /// Whether the turning image is shown (else the busy bar).
    bool showsImage() const { return m_animation != nullptr; }

private:
    QVariantAnimation *m_animation = nullptr;
};
