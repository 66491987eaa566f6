#include <Services/DictationBackend.h>
#include <Services/Logger.h>
#include <Services/VoiceDictationHandler.h>
#include <ViewModels/Specs/SpecDialogDictation.h>

#include "support/FakeClock.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

/// Records what the handler asked of the system's dictation.
class RecordingBackend final : public DictationBackend {
public:
    bool isAvailable() const override { return available; }
    QString unavailableReason() const override { return QStringLiteral("no dictation here"); }
    void startDictation() override
    {
        calls << "start";
        setDictating(true);
    }
    void stopDictation() override
    {
        calls << "stop";
        setDictating(false);
    }
    void endByItself() { setDictating(false); }
    bool available = true;
    QStringList calls;
};

/// Counts the key presses that reach it.
class KeyCounter : public QObject {
public:
    int presses = 0;
    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::KeyPress)
            ++presses;
        return QObject::event(e);
    }
};

class Dictation : public ::testing::Test {
protected:
    QTemporaryDir dir;
    Logger logger{dir.path(), false};
    FakeClock clock;
    RecordingBackend backend;
    VoiceDictationHandler handler{backend, clock, logger};
};

} // namespace

TEST_F(Dictation, StartAndStopFollowTheTableWithOneTimeLimitPerStart)
{
    // Each step: what happens, then the handler's state and what the backend was told so far.
    enum class Do { start, stop, advance, endByItself };
    struct Step {
        const char *name;
        Do action;
        qint64 ms;
        bool dictating;
        QStringList calls;
    };
    const QList<Step> steps = {
        {"start: on at once", Do::start, 0, true, {}},
        {"the backend is told on the next turn", Do::advance, 0, true, {"start"}},
        {"stop", Do::stop, 0, false, {"start"}},
        {"backend stopped on the next turn", Do::advance, 0, false, {"start", "stop"}},
        {"a second stop does nothing", Do::stop, 0, false, {"start", "stop"}},
        {"restart 10 s after the first start", Do::advance, 10000, false, {"start", "stop"}},
        {"restart", Do::start, 0, true, {"start", "stop"}},
        {"the first start's limit passes without effect", Do::advance, 55000, true, {"start", "stop", "start"}},
        {"the restart's own limit stops it", Do::advance, 5000, false, {"start", "stop", "start", "stop"}},
        {"start again", Do::start, 0, true, {"start", "stop", "start", "stop"}},
        {"the backend ending by itself ends it here", Do::advance, 0, true, {"start", "stop", "start", "stop", "start"}},
        {"end", Do::endByItself, 0, false, {"start", "stop", "start", "stop", "start"}},
        {"no limit fires afterwards", Do::advance, 60000, false, {"start", "stop", "start", "stop", "start"}},
    };
    for (const Step &s : steps) {
        switch (s.action) {
        case Do::start: handler.startDictation(); break;
        case Do::stop: handler.stopDictation(); break;
        case Do::advance: clock.advance(s.ms); break;
        case Do::endByItself: backend.endByItself(); break;
        }
        EXPECT_EQ(handler.isDictating(), s.dictating) << s.name;
        EXPECT_EQ(backend.calls, s.calls) << s.name;
    }
}

TEST_F(Dictation, TwoStartsInARowKeepOnlyTheLatestLimit)
{
    handler.startDictation();
    clock.advance(30000);
    handler.startDictation();
    clock.advance(30000);
    EXPECT_TRUE(handler.isDictating());
    clock.advance(30000);
    EXPECT_FALSE(handler.isDictating());
}

TEST_F(Dictation, EscapeIsSwallowedOnlyWhileDictating)
{
    KeyCounter receiver;
    auto press = [&] {
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(&receiver, &escape);
    };
    press();
    EXPECT_EQ(receiver.presses, 1);

    handler.startDictation();
    QKeyEvent other(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QCoreApplication::sendEvent(&receiver, &other);
    EXPECT_EQ(receiver.presses, 2);
    press();
    EXPECT_EQ(receiver.presses, 2);
    EXPECT_FALSE(handler.isDictating());

    press();
    EXPECT_EQ(receiver.presses, 3);
}

TEST_F(Dictation, AvailabilityComesFromTheBackend)
{
    EXPECT_TRUE(handler.checkDictationAvailability());
    backend.available = false;
    EXPECT_FALSE(handler.checkDictationAvailability());
    EXPECT_EQ(handler.unavailableReason(), "no dictation here");
    const std::unique_ptr<DictationBackend> linux = DictationBackend::createDefault();
    EXPECT_FALSE(linux->isAvailable());
    EXPECT_FALSE(linux->unavailableReason().isEmpty());
}

TEST(SpecDialogDictation, TheButtonFocusesTheFieldFirstAndCancelStopsItBeforeClosing)
{
    QTemporaryDir dir;
    Logger logger{dir.path(), false};
    FakeClock clock;
    RecordingBackend backend;
    SpecDialogDictation dictation(backend, clock, logger, QStringLiteral("Stop dictation"));
    int focusRequests = 0;
    QObject::connect(&dictation, &SpecDialogDictation::focusFieldRequested, [&] { ++focusRequests; });

    // Before the sheet has asked, and when the system has none, the button does nothing.
    backend.available = false;
    dictation.toggle();
    dictation.checkAvailability();
    dictation.toggle();
    EXPECT_FALSE(dictation.isDictationEnabled());
    EXPECT_EQ(dictation.helpText(), QStringLiteral("no dictation here"));
    EXPECT_EQ(focusRequests, 0);
    EXPECT_TRUE(backend.calls.isEmpty());

    backend.available = true;
    dictation.checkAvailability();
    EXPECT_EQ(dictation.helpText(), QStringLiteral("Start voice dictation"));
    dictation.toggle();
    // The field takes the keyboard now; listening starts a moment later, so the words land in it.
    EXPECT_EQ(focusRequests, 1);
    EXPECT_TRUE(backend.calls.isEmpty());
    clock.advance(SpecDialogDictation::startDelayMs);
    EXPECT_EQ(backend.calls, QStringList{QStringLiteral("start")});
    EXPECT_TRUE(dictation.isDictating());
    EXPECT_EQ(dictation.helpText(), QStringLiteral("Stop dictation"));

    // Cancel's first press stops the dictation; the second finds none and lets the sheet close.
    EXPECT_TRUE(dictation.stop());
    EXPECT_FALSE(dictation.stop());
    clock.advance(0);
    EXPECT_EQ(backend.calls, (QStringList{QStringLiteral("start"), QStringLiteral("stop")}));
}
