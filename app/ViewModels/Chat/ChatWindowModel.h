#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class APIKeyState;
class ChatKeyStore;
class UnifiedKeychainManager;
class Preferences;
class ZeltoCliBridge;

/// What one chat window decides: the start/stop control, whether the input line takes text and
/// sends it, the window's own API key, and the start failure it has to show, and the rows and
/// the reply being streamed as the window draws them. They come from bridge(), which the model
/// owns: one tool per window, stopped when the window (and with it the model) goes away.
///
/// Main thread only. changed() follows every change of what the header and the input line show;
/// errorChanged() and keyChanged() their own states; rowsReset(), rowAdded() and
/// streamTextChanged() the bridge's.
class ChatWindowModel : public QObject {
    Q_OBJECT
public:
    /// The window's tool runs through `bridge`, which the model takes over. `keychain`, `prefs`
    /// and `keyState` (the application's key presence; may be null) must outlive the model. A key
    /// that appears or goes in the key presence, for any item the window's key may come from, is
    /// read again.
    ChatWindowModel(std::unique_ptr<ZeltoCliBridge> bridge, UnifiedKeychainManager &keychain, Preferences &prefs,
                    APIKeyState *keyState = nullptr, QObject *parent = nullptr);
    ~ChatWindowModel() override;

    ZeltoCliBridge &bridge() { return *m_bridge; }
    const ZeltoCliBridge &bridge() const { return *m_bridge; }

    /// True while the tool runs.
    bool isRunning() const;
    /// True from "Start Chat" until the tool stops, also while the key is still being read.
    bool isActive() const { return m_startPending || isRunning(); }
    /// "Start Chat" or "Stop".
    QString startStopTitle() const;
    /// Starts the tool with the window's key (once the key has been read), or stops it. Without
    /// a key (none stored, none in the environment) nothing starts: keyNeeded() follows.
    void startOrStop();
    /// True from a start refused for want of a key until a key is saved.
    bool needsKey() const { return m_needsKey; }
    /// Where to enter the key, shown when a start was refused for want of one.
    static QString missingKeyMessage();
    /// The input line takes text only while the tool runs.
    bool inputEnabled() const { return isRunning(); }
    /// Whether "Send" (or Return) would send `text`: the tool runs and the text is not empty.
    /// Spaces count; the text is sent as typed.
    bool canSend(const QString &text) const { return inputEnabled() && !text.isEmpty(); }
    /// Sends `text` when canSend(); true when it went, so the view empties the line.
    bool send(const QString &text);

    /// Reads the window's key (when the window is shown). Idempotent.
    void loadKey();
    bool isKeyLoaded() const { return m_keyLoaded; }
    const QString &apiKey() const { return m_apiKey; }
    /// Why the key could not be read or moved out of the preferences; shown beside the chat.
    const std::optional<QString> &keyProblem() const { return m_keyProblem; }
    /// Where the key in use was entered ("Settings ▸ CLI Tools"); empty without one.
    const QString &keySource() const { return m_keySource; }
    /// Stores `key` in the keyring; on success it is the key of the next start. `done` gets the
    /// keyring's refusal, if any.
    void saveKey(const QString &key, std::function<void(const std::optional<QString> &error)> done);

    /// The start failure waiting to be shown ("Error" alert).
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    void dismissError();

    /// How a row is drawn: its symbol, the tone of the symbol and of the text.
    enum class Tone { primary, secondary, blue, purple, red, orange };
    struct RowStyle {
        QString symbol;
        Tone iconTone = Tone::secondary;
        Tone textTone = Tone::primary;
        bool emphasised = false; ///< medium weight (the user's own messages)
        bool selectable = false; ///< the text can be selected and copied
        QString speaker;         ///< who or what speaks, for a screen reader: "You", "Zelto", "Error"...
        /// Said to a screen reader as it arrives: all but the user's own messages, which the
        /// user just typed.
        bool announced = true;
    };
    /// The reply being streamed, drawn like an assistant row without a time.
    static RowStyle streamStyle();
    /// One row as the window draws it.
    struct ShownRow {
        RowStyle style;
        /// the tool's error output keeps its text, without the final line end; controls show
        /// as escapes (VisibleText), line feeds and tabs stay
        QString text;
        QString time; ///< hours and minutes in the user's locale
    };
    ShownRow shownRow(int index) const;
    /// The reply being streamed ("" between replies), in its visible form as shownRow()'s text.
    QString streamText() const;

Q_SIGNALS:
    void changed();
    void errorChanged();
    void keyChanged();
    /// A start found no key: the window shows missingKeyMessage() and opens its settings.
    void keyNeeded();
    /// A start emptied the rows.
    void rowsReset();
    void rowAdded(int index);
    void streamTextChanged();

private:
    void startNow();
    void keyPresenceChanged(const QString &account);
    void setError(std::optional<QString> message);

    std::unique_ptr<ZeltoCliBridge> m_bridge;
    Preferences &m_prefs;
    std::unique_ptr<ChatKeyStore> m_keys;
    QString m_apiKey;
    QString m_keySource;
    std::optional<QString> m_keyProblem;
    bool m_environmentHasKey = false;
    bool m_needsKey = false;
    std::optional<QString> m_errorMessage;
    bool m_keyLoaded = false;
    bool m_keyLoading = false;
    bool m_startPending = false;
};
