#pragma once

#include <deque>
#include <filesystem>
#include <optional>
#include <vector>

#include "widgets/file_dialogs.hpp"

namespace quillmark::test {

// Answers the file panels in the test's place, in the order the test queued
// the answers; a panel with no answer queued is cancelled. Every request is
// kept so the test can check the prompt and options.
class ScriptedFileDialogs : public FileDialogs {
public:
    void answerOpen(std::vector<std::filesystem::path> chosen) { m_openAnswers.push_back(std::move(chosen)); }
    void answerSave(std::optional<std::filesystem::path> chosen) { m_saveAnswers.push_back(std::move(chosen)); }

    const std::vector<OpenRequest>& openRequests() const { return m_openRequests; }
    const std::vector<SaveRequest>& saveRequests() const { return m_saveRequests; }

    QCoro::Task<std::vector<std::filesystem::path>> open(QWidget*, OpenRequest request) override
    {
        m_openRequests.push_back(std::move(request));
        std::vector<std::filesystem::path> chosen;
        if (!m_openAnswers.empty()) {
            chosen = std::move(m_openAnswers.front());
            m_openAnswers.pop_front();
        }
        co_return chosen;
    }

    QCoro::Task<std::optional<std::filesystem::path>> save(QWidget*, SaveRequest request) override
    {
        m_saveRequests.push_back(std::move(request));
        std::optional<std::filesystem::path> chosen;
        if (!m_saveAnswers.empty()) {
            chosen = std::move(m_saveAnswers.front());
            m_saveAnswers.pop_front();
        }
        co_return chosen;
    }

private:
    std::deque<std::vector<std::filesystem::path>> m_openAnswers;
    std::deque<std::optional<std::filesystem::path>> m_saveAnswers;
    std::vector<OpenRequest> m_openRequests;
    std::vector<SaveRequest> m_saveRequests;
};

} // namespace quillmark::test
