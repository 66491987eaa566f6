/*
 * Passes the panel's questions about provider, colours and font on to the preferences, keeping no
 * copies, and turns their change notices into signals.
 */
#include "TerminalDisplay.h"

#include "ViewModels/MainWindow/AIProviderSettings.h"
#include "CliAppearance.h"
#include "Services/Preferences.h"

// The reference is kept, so prefs must outlive this object.
TerminalDisplay::TerminalDisplay(Preferences &prefs, QObject *parent) : QObject(parent), m_prefs(prefs)
{
    connect(&m_prefs, &Preferences::changed, this, [this](const QString &key) {
        // Other keys, such as the text colour's, emit nothing. The provider is read again through
        // provider(), so listeners get the same value as callers.
        if (key == CliAppearance::kBackgroundKey)
            Q_EMIT backgroundChanged();
        else if (key == AIProviderSettings::providerKey())
            Q_EMIT providerChanged(provider());
    });
}

QString TerminalDisplay::provider() const { return AIProviderSettings::storedProvider(m_prefs); }

QColor TerminalDisplay::background() const { return CliAppearance::background(m_prefs); }

QColor TerminalDisplay::text() const { return CliAppearance::text(m_prefs); }

QColor TerminalDisplay::error() const { return CliAppearance::error(); }

QFont TerminalDisplay::font() const { return CliAppearance::font(m_prefs); }

#include "moc_TerminalDisplay.cpp"
