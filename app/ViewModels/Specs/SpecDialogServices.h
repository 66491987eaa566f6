#pragma once

#include <functional>

class APIKeyState;
class AnthropicClient;
class Clock;
class DictationBackend;
class Logger;
class NetworkActivityTracker;
class OwnWrites;
class Preferences;
class Prompter;

/// What the spec dialogs use of the application, handed down from the window that opens them.
/// Nothing is owned; everything outlives the dialogs.
struct SpecDialogServices {
    AnthropicClient *client = nullptr;
    const Preferences *preferences = nullptr;
    Clock *clock = nullptr;
    NetworkActivityTracker *tracker = nullptr;
    DictationBackend *dictation = nullptr;
    Logger *logger = nullptr;
    Prompter *prompter = nullptr;
    /// Whether the key the client sends with is stored.
    APIKeyState *keyState = nullptr;
    /// Where the templates and backups a dialog writes into the repository are noted first.
    OwnWrites *ownWrites = nullptr;
};
