// Placeholder translation unit for a library with no sources of its own.
