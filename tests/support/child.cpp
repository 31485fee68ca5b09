// A program for the tests to start, end and replace. It works in the current folder.
//
//     child report FILE ARGUMENT...   writes its arguments to FILE, each in brackets
//     child stay FILE [HELD]          opens HELD, creates FILE, and stays until it is ended
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const bool stay = std::string(argv[1]) == "stay";
    // On Windows the C library's share mode keeps others from renaming or deleting an open file.
    std::ifstream held;
    if (stay && argc > 3) held.open(argv[3]);
    {
        std::ofstream report(std::string(argv[2]) + ".part", std::ios::binary);
        for (int i = 3; i < argc; ++i) report << '[' << argv[i] << ']';
    }
    std::rename((std::string(argv[2]) + ".part").c_str(), argv[2]);
    if (stay) std::this_thread::sleep_for(std::chrono::minutes(5));
}
