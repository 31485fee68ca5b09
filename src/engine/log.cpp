#include <algorithm>
#include <array>
#include <cstdio>

#include "common/paths.h"
#include "common/report.h"
#include "engine/trovan_mng.h"

namespace trovan {
namespace {

constexpr std::size_t kMaxMessageLength = 1900;
constexpr std::size_t kLineSize = 2048;

template <typename Char>
const Char* Prefix(int level, const Char* error, const Char* warning, const Char* other) {
    if (level == LEVEL_ERROR) return error;
    return level == LEVEL_WARNING ? warning : other;
}

void PrintWide(std::span<WideChar> buffer, const WideChar* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    platform::FormatWide(buffer, format, arguments);
    va_end(arguments);
}

}  // namespace

void CTrovanMng::OpenLog(const char* name) {
    if (name == nullptr) return;
    Guarded([&] {
        const std::string path = HostPath(name) + ".log";
        std::unique_lock lock(m_csLog);
        if (m_hLogFile.IsOpen()) return;
        if (path.size() >= kPathSize) {
            lock.unlock();
            return Report(Level::Error, msg::kPathTooLong, path.c_str());
        }
        m_szLogPath = path;
        m_bLogOpen = !m_hLogFile.Open(path, platform::File::Mode::Create);
    });
}

void CTrovanMng::CloseLog() {
    const std::scoped_lock lock(m_csLog);
    m_hLogFile.Close();
    m_bLogOpen = false;
}

void CTrovanMng::GetLogPath(char* buffer) {
    if (buffer == nullptr) return;
    const std::scoped_lock lock(m_csLog);
    std::copy_n(m_szLogPath.c_str(), m_szLogPath.size() + 1, buffer);
}

void CTrovanMng::WriteLog(int level, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    WriteLogV(level, format, arguments);
    va_end(arguments);
}

void CTrovanMng::WriteLogV(int level, const char* format, va_list arguments) {
    if (!m_bLogOpen || format == nullptr) return;
    std::array<char, kMaxMessageLength + 1> message{};
    std::vsnprintf(message.data(), message.size(), format, arguments);

    const char* const prefix = Prefix(level, msg::kPrefixError, msg::kPrefixWarning, msg::kPrefixInfo);
    const std::tm now = platform::LocalTime();
    std::array<char, kLineSize> line{};
    std::snprintf(line.data(), line.size(), msg::kLogLine, now.tm_mon + 1, now.tm_mday, now.tm_hour,
                  now.tm_min, now.tm_sec, prefix, message.data());
    AppendToLog(line.data());
}

void CTrovanMng::WriteLogW(int level, const WideChar* format, ...) {
    if (!m_bLogOpen || format == nullptr) return;
    std::array<WideChar, kMaxMessageLength + 1> message{};
    va_list arguments;
    va_start(arguments, format);
    platform::FormatWide(message, format, arguments);
    va_end(arguments);

    const WideChar* const prefix =
        Prefix(level, msg::kWidePrefixError, msg::kWidePrefixWarning, msg::kWidePrefixInfo);
    const std::tm now = platform::LocalTime();
    std::array<WideChar, kLineSize> line{};
    PrintWide(line, msg::kWideLogLine, now.tm_mon + 1, now.tm_mday, now.tm_hour, now.tm_min, now.tm_sec,
              prefix, message.data());
    const std::size_t length = std::char_traits<WideChar>::length(line.data());
    AppendToLog({reinterpret_cast<const char*>(line.data()), length * sizeof(WideChar)});
}

// One write for each line, so that the lines of different threads never mix.
void CTrovanMng::AppendToLog(std::string_view bytes) {
    const std::scoped_lock lock(m_csLog);
    std::size_t written = 0;
    if (m_hLogFile.IsOpen()) m_hLogFile.Write(bytes, written);
}

}  // namespace trovan
