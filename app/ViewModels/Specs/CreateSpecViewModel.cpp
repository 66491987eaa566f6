/*
 * Carries a spec from the typed name and focus to a single onCreateSpec call. create() takes
 * either the plain path, a short delay and then finish(), or enhance(), which sends the focus to
 * the model and reaches finish() from the reply or, after a failure, from a fallback delay.
 * m_isCreating covers the whole run, m_enhancing only the wait for the reply, and m_finished ends
 * it for good; canCreate() and cancel() decide by these flags.
 */
#include "CreateSpecViewModel.h"

#include <Platform/Clock.h>
#include <Services/APIKeyState.h>
#include <Services/AnthropicClient.h>
#include <Services/Logger.h>
#include <Services/NetworkActivityTracker.h>
#include <Services/Preferences.h>
#include <Services/Prompter.h>
#include <ViewModels/Specs/SpecDialogDictation.h>

#include <Platform/Background.h>

// The dictation helper is built from m_setup, not from the moved-from parameter, which works
// because m_setup is declared before m_dictation. The dictation, clock and logger pointers are
// dereferenced here, so the caller must set them.
CreateSpecViewModel::CreateSpecViewModel(Setup setup, QObject *parent)
    : QObject(parent)
    , m_setup(std::move(setup))
    , m_dictation(new SpecDialogDictation(*m_setup.dictation, *m_setup.clock, *m_setup.logger,
                                          QStringLiteral("Dictation is active. Click to stop."), this))
{
    connect(m_dictation, &SpecDialogDictation::isDictatingChanged, this, [this](bool on) {
        m_setup.logger->log(QStringLiteral("Dictation state changed: ") + (on ? QStringLiteral("true") : QStringLiteral("false")),
                            LogLevel::info, LogCategory::ui);
    });
    connect(m_dictation, &SpecDialogDictation::changed, this, &CreateSpecViewModel::changed);
}

CreateSpecViewModel::~CreateSpecViewModel() = default;

void CreateSpecViewModel::appeared()
{
    m_dictation->checkAvailability();
    if (!m_setup.keyState)
        return;
    // The key the expansion is sent with, so the toggle is never on for a key that is not used:
    // on at once when it is known to be stored, and after a fresh look at the keyring (which
    // may wait on an unlock prompt; the dialog does not).
    const QString account = APIKeyAccounts::rawValue(APIKeyType::anthropic);
    // Used for the immediate answer and for the later one. The conditions are tested again each
    // time, so a slow keyring answer neither overrides a choice the user made meanwhile nor flips
    // the toggle during a creation.
    const auto offer = [this](APIKeyState::Presence presence) {
        if (presence == APIKeyState::Presence::present && !m_userSetEnhance && !m_isCreating && !m_aiEnhance) {
            m_aiEnhance = true;
            Q_EMIT changed();
        }
    };
    offer(m_setup.keyState->presence(account));
    m_setup.keyState->refresh(account, this, offer);
}

void CreateSpecViewModel::setSpecName(const QString &name)
{
    if (m_specName == name)
        return;
    m_specName = name;
    Q_EMIT changed();
}

void CreateSpecViewModel::setFocus(const QString &focus)
{
    if (m_focus == focus)
        return;
    m_focus = focus;
    Q_EMIT changed();
}

void CreateSpecViewModel::selectCategory(int index)
{
    // An index outside the catalogue, such as -1, leaves the current category showing.
    if (index < 0 || index >= SpecCatalogue::allCategories().size())
        return;
    m_category = index;
    Q_EMIT changed();
}

void CreateSpecViewModel::backToCategories()
{
    m_category.reset();
    Q_EMIT changed();
}

void CreateSpecViewModel::selectTemplate(const QString &key)
{
    // Unknown keys are dropped, so m_template holds only keys the catalogue can find and
    // templateKey() can pass it on unchecked.
    if (!SpecCatalogue::find(key))
        return;
    m_template = key;
    Q_EMIT changed();
}

QString CreateSpecViewModel::templateKey() const
{
    return m_template.value_or(SpecCatalogue::defaultKey());
}

void CreateSpecViewModel::setAIEnhance(bool on)
{
    // Recorded before the equality test: setting the toggle to the value it already has still
    // counts as a choice, and appeared()'s key check then leaves it alone.
    m_userSetEnhance = true;
    if (m_aiEnhance == on)
        return;
    m_aiEnhance = on;
    Q_EMIT changed();
}

// m_finished is tested as well as m_isCreating because finish() clears the latter; without it a
// second Create would be offered after the spec was handed over.
bool CreateSpecViewModel::canCreate() const
{
    // Nothing is trimmed: a name of blanks counts as a name.
    return !m_specName.isEmpty() && !m_focus.isEmpty() && !m_isCreating && !m_finished;
}

void CreateSpecViewModel::setProgress(const QString &text)
{
    m_progress = text;
    Q_EMIT changed();
}

void CreateSpecViewModel::create()
{
    if (!canCreate())
        return;
    const QString key = templateKey();
    m_isCreating = true;
    m_outcome.clear();
    if (!m_aiEnhance) {
        // This also announces the m_isCreating and m_outcome changes made above, which emit
        // nothing themselves.
        setProgress(QStringLiteral("Creating spec..."));
        // The name and focus are read when the delay ends, as the user may still be typing.
        m_setup.clock->schedule(plainDelayMs, this, [this, key] { finish(m_specName, m_focus, key, false); });
        return;
    }
    setProgress(QStringLiteral("Creating spec with AI enhancement..."));
    // Unlike the plain path, this one works on copies of the name and focus taken now, so later
    // typing does not reach the spec.
    enhance(m_specName, m_focus, key);
}

QString CreateSpecViewModel::enhancementPrompt(const QString &name, const QString &focus, const QString &templateKey)
{
    return QStringLiteral("I need to enhance the focus/objective section for a spec document.\n\nTask Name: ") + name
        + QStringLiteral("\nOriginal Focus: ") + focus + QStringLiteral("\nTemplate Type: ") + templateKey
        + QStringLiteral("\n\nPlease enhance and expand the focus into:\n1. Clear, specific objectives (what will be "
                         "achieved)\n2. Key deliverables or outcomes\n3. Success criteria (how we'll know it's done)\n\n"
                         "Keep your response focused on the objectives and outcomes only. \nDo not include task lists, "
                         "implementation details, or template sections.\nMake it clear and actionable but concise (2-3 "
                         "paragraphs max).");
}

void CreateSpecViewModel::enhance(const QString &name, const QString &focus, const QString &key)
{
    setProgress(QStringLiteral("Enhancing with AI..."));
    const QUuid operation = m_setup.tracker
        ? m_setup.tracker->startOperation(QStringLiteral("Enhancing spec with AI"),
                                          NetworkActivityTracker::OperationType::anthropic)
        : QUuid();
    // The shared way out of a failed expansion: it ends the tracked operation, shows the reason
    // and still creates the spec from the focus as typed. Everything is captured by value because
    // the reply callback keeps a copy after enhance() has returned.
    auto fallback = [this, name, focus, key, operation](const QString &why) {
        if (m_setup.tracker)
            m_setup.tracker->endOperation(operation, false, QStringLiteral("AI enhancement failed: ") + why);
        // Set before setProgress(), whose signal then shows the reason and the new progress text
        // together.
        m_detail = why;
        setProgress(QStringLiteral("AI enhancement failed, creating standard spec..."));
        m_setup.clock->schedule(fallbackDelayMs, this, [this, name, focus, key] { finish(name, focus, key, false); });
    };
    if (!m_setup.client) {
        fallback(QStringLiteral("No AI client is available."));
        return;
    }
    const QString model = AnthropicClient::selectedModel(*m_setup.preferences);
    // Set only once the client is known to exist, since cancel() uses the client without a null
    // test whenever this flag is on.
    m_enhancing = true;
    m_enhanceOperation = operation;
    Q_EMIT changed();
    m_setup.client->createMessage(
        {model, {{QStringLiteral("user"), enhancementPrompt(name, focus, key)}}, int(enhancementMaxTokens)}, this,
        [this, name, focus, key, operation, fallback](const AnthropicResult<AnthropicResponse> &result) {
            // From here on cancel() no longer aborts: m_isCreating is still set, so it returns
            // early while the saving or fallback delay runs.
            m_enhancing = false;
            if (!result) {
                fallback(result.error().description());
                return;
            }
            if (m_setup.tracker)
                m_setup.tracker->endOperation(operation, true, QStringLiteral("Spec enhanced with AI"));
            // A reply without any text leaves the focus as it was typed.
            const QString enhanced = result.value().firstText().value_or(focus);
            setProgress(QStringLiteral("Saving enhanced spec..."));
            m_setup.clock->schedule(savingDelayMs, this,
                                    [this, name, enhanced, key] { finish(name, enhanced, key, true); });
        });
}

void CreateSpecViewModel::finish(const QString &name, const QString &focus, const QString &key, bool enhanced)
{
    if (m_finished)
        return;
    // Set before the callbacks, so a call that arrives while they run returns at the guard above.
    m_finished = true;
    if (m_setup.onCreateSpec)
        m_setup.onCreateSpec(name, focus, key, enhanced);
    m_isCreating = false;
    Q_EMIT changed();
    // Kept last because the owner may tear the dialog down in onClose; no member is touched
    // afterwards.
    if (m_setup.onClose)
        m_setup.onClose();
}

void CreateSpecViewModel::cancel()
{
    // The order of the tests matters: a request in flight is ended first, then a creation in one
    // of its delays ignores Cancel, then a running dictation takes the press, and only after that
    // may the dialog close.
    if (m_enhancing) {
        // A server that never answers would hold the dialog until the request's deadline.
        m_setup.client->cancel(this);
        m_enhancing = false;
        m_isCreating = false;
        // The operation id saved by enhance() lets the activity entry be ended here, outside the
        // reply callback.
        if (m_setup.tracker)
            m_setup.tracker->endOperationWithWarning(m_enhanceOperation, QStringLiteral("AI enhancement cancelled"));
        m_outcome = QStringLiteral("AI enhancement cancelled: no spec was created. The name and focus are as you typed "
                                   "them.");
        Q_EMIT changed();
        return;
    }
    if (m_isCreating)
        return;
    if (m_dictation->stop())
        return;
    // Typed words are work: a stray Escape must not throw them away.
    if (m_setup.prompter && (!m_specName.trimmed().isEmpty() || !m_focus.trimmed().isEmpty())) {
        const int answer = m_setup.prompter->alert(
            QStringLiteral("Discard This Spec?"),
            QStringLiteral("The name and focus you typed are not kept when the dialog closes."),
            {QStringLiteral("Keep Editing"), QStringLiteral("Discard")}, Prompter::Style::Warning);
        // The answer is the button's index: 0 is Keep Editing, 1 is Discard. Anything but 1 keeps
        // the dialog open.
        if (answer != 1)
            return;
    }
    close();
}

void CreateSpecViewModel::close()
{
    if (m_setup.onClose)
        m_setup.onClose();
}

#include "moc_CreateSpecViewModel.cpp"
