// The desktop application has no widgets of its own here yet.
