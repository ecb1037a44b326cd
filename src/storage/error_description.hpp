#pragma once

#include <exception>
#include <string>

namespace quillmark {

// The text a user reads for an error that ends an operation. The project's
// own errors (storage, keychain, archive, transport) carry their text as
// what(); a file-system error becomes a sentence naming the file and the
// system's reason ("Could not read “/home/me/notes.txt”: No such file or directory")
// instead of the standard library's diagnostic string.
std::string errorDescription(const std::exception& error);

} // namespace quillmark
