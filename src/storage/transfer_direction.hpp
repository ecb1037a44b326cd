#pragma once

namespace quillmark {

enum class TransferDirection {
    upload,         // from the local side into a connection
    download,       // from a connection to the local side
    serverToServer, // between two connections
};

} // namespace quillmark
