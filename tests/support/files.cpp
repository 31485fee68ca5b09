#include "support/files.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace test {

fs::path At(const std::string& path) {
    static const fs::path installation = OwnExecutable().parent_path();
    return (installation / std::u8string(path.begin(), path.end())).lexically_normal();
}

std::string Text(const fs::path& path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

void Write(const std::string& path, const std::string& content) {
    fs::create_directories(At(path).parent_path());
    if (!(std::ofstream(At(path), std::ios::binary) << content << std::flush)) {
        throw std::runtime_error("cannot write " + path);
    }
}

std::string Read(const std::string& path) {
    if (!fs::is_regular_file(At(path))) return kMissing;
    std::ostringstream content;
    content << std::ifstream(At(path), std::ios::binary).rdbuf();
    return content.str();
}

bool Exists(const std::string& path) { return fs::exists(At(path)); }

Lines Tree(const std::string& folder) {
    Lines files;
    for (const auto& entry : fs::recursive_directory_iterator(At(folder))) {
        if (!entry.is_regular_file()) continue;
        std::string name = Text(entry.path().lexically_relative(At(folder)));
        std::ranges::replace(name, '\\', '/');
        files.push_back(name + '=' + Read(Text(entry.path())));
    }
    std::ranges::sort(files);
    return files;
}

fs::path PlaceProgram(const fs::path& program, const std::string& path) {
    fs::create_directories(At(path).parent_path());
    fs::copy_file(program, At(path));
    return At(path);
}

std::string Noise(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes) byte = static_cast<char>(random());
    return bytes;
}

std::uint32_t Crc(const std::string& bytes) {
    std::uint32_t crc = 0xFFFFFFFF;
    for (const char byte : bytes) {
        crc ^= static_cast<std::uint8_t>(byte);
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ ((crc & 1) * 0xEDB88320);
    }
    return ~crc;
}

bool Eventually(const std::function<bool()>& condition) {
    using namespace std::chrono_literals;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

int Process::Wait() {
    if (!Eventually([&] { return Poll().has_value(); })) throw std::runtime_error("the process does not end");
    return *m_exitCode;
}

}  // namespace test
