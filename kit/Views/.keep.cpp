// Keeps the library non-empty until it has widgets of its own.
