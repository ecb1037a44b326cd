/*
 * Starts a keyring script in a temporary folder of its own and copies the variables it prints into
 * this process's environment. The folder path ties the two ends together: the constructor sets it
 * once the folder exists, and the destructor passes it to the script's stop command, or does
 * nothing when it is empty.
 */
#include "support/private_secret_service.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace quillmark::test {

namespace {

std::string keyringScript()
{
    return std::string(QM_SOURCE_DIR) + "/tests/services/keyring.sh";
}

} // namespace

PrivateSecretService::PrivateSecretService()
{
    char folder[] = "/tmp/quillmark-keyring-XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        return;
    }
    m_folder = folder;
    // The script prints the variables to export, one NAME=value a line.
    std::istringstream variables(outputOf(keyringScript() + " start " + m_folder));
    for (std::string line; std::getline(variables, line);) {
        // The split is at the first equals sign, so a value may contain more of them:
        // A=unix:path=/x gives the name A and the value unix:path=/x.
        if (const auto equals = line.find('='); equals != std::string::npos) {
            const auto name = line.substr(0, equals);
            setenv(name.c_str(), line.substr(equals + 1).c_str(), 1);
            m_started = m_started || name == "DBUS_SESSION_BUS_ADDRESS";
        }
    }
}

PrivateSecretService::~PrivateSecretService()
{
    if (m_folder.empty()) {
        return;
    }
    // outputOf returns only after pclose has waited for the script, so the folder is removed once
    // the stop command has ended.
    outputOf(keyringScript() + " stop " + m_folder);
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
}

void PrivateSecretService::lockLoginKeyring() const
{
    outputOf("dbus-send --session --print-reply --dest=org.freedesktop.secrets /org/freedesktop/secrets "
             "org.freedesktop.Secret.Service.Lock array:objpath:/org/freedesktop/secrets/collection/login");
}

std::string PrivateSecretService::outputOf(const std::string& command)
{
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (const auto length = fread(buffer, 1, sizeof buffer, pipe)) {
            output.append(buffer, length);
        }
        pclose(pipe);
    }
    return output;
}

} // namespace quillmark::test
