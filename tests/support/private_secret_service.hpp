#pragma once

#include <string>

namespace quillmark::test {

// A Secret Service of the calling process's own (tests/services/keyring.sh in
// a temporary folder), for tests that lock the keyring: locking the shared
// one would fail every other keychain test running meanwhile. It must be
// started before the process first talks to a Secret Service (libsecret keeps
// its bus connection for the life of a process), so tests run it in a fresh
// child process. Stopped and removed when it goes.
class PrivateSecretService {
public:
    // Starts the bus and the unlocked "login" keyring and points
    // DBUS_SESSION_BUS_ADDRESS at them; started() tells whether that worked.
    PrivateSecretService();
    ~PrivateSecretService();

    PrivateSecretService(const PrivateSecretService&) = delete;
    PrivateSecretService& operator=(const PrivateSecretService&) = delete;

    bool started() const { return m_started; }
    // Locks the "login" keyring: lookups find nothing and stores fail.
    void lockLoginKeyring() const;

    // What a shell command printed on its standard output.
    static std::string outputOf(const std::string& command);

private:
    std::string m_folder;
    bool m_started = false;
};

} // namespace quillmark::test
