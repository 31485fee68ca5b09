#include "platform/file.h"

#include <chrono>
#include <thread>

namespace trovan::platform {
namespace {

constexpr int kRenameRetries = 20;
constexpr std::chrono::milliseconds kRenameRetryPause{50};

// Virus scanners open a file the moment it has been written, and keep it from being renamed for a while.
Error RenameFreshFile(const std::string& from, const std::string& to, Overwrite overwrite) {
    Error error = Rename(from, to, overwrite);
    for (int retries = 0; IsInUse(error) && retries < kRenameRetries; ++retries) {
        std::this_thread::sleep_for(kRenameRetryPause);
        error = Rename(from, to, overwrite);
    }
    return error;
}

// Has `fill` create a file beside `path`, then renames that into place.
template <typename Fill>
Error Publish(const std::string& path, Overwrite overwrite, Fill fill) {
    const std::string pending = path + std::string(kPendingSuffix);
    const auto discard = [&] {
        ClearAttributes(pending);
        Remove(pending);
    };
    discard();
    Error error = fill(pending);
    if (!error) error = RenameFreshFile(pending, path, overwrite);
    if (error) discard();
    return error;
}

}  // namespace

Error ReadWhole(const std::string& path, std::string& content) {
    File file;
    if (const Error error = file.Open(path, File::Mode::Read)) return error;
    content.resize(file.Size());
    std::size_t held = 0;
    for (std::size_t count = 1; count != 0 && held < content.size(); held += count) {
        if (const Error error = file.Read(std::span(content).subspan(held), count)) return error;
    }
    content.resize(held);
    return {};
}

Error WriteWhole(const std::string& path, std::string_view content) {
    return Publish(path, Overwrite::Yes, [&](const std::string& pending) {
        File file;
        Error error = file.Open(pending, File::Mode::Create);
        if (!error) error = AdoptPermissions(pending, path);  // first, since the content may be private
        if (!error) error = WriteAll(file, content);
        return error ? error : file.Close();
    });
}

Error CopyWhole(const std::string& from, const std::string& to, Overwrite overwrite,
                const std::string& permissionsModel) {
    return Publish(to, overwrite, [&](const std::string& pending) {
        const Error error = Copy(from, pending, Overwrite::No);
        return error ? error : AdoptPermissions(pending, permissionsModel);
    });
}

Error WriteAll(File& file, std::string_view data) {
    for (std::size_t count = 0; !data.empty(); data.remove_prefix(count)) {
        if (const Error error = file.Write(data, count)) return error;
        if (count == 0) return std::make_error_code(std::errc::io_error);
    }
    return {};
}

}  // namespace trovan::platform
