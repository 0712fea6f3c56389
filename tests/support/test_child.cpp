// A small program for the child-process helper's own test: it shows what it was given and behaves as asked.
//   args A B ...         prints each argument as "[A]" on a line of its own
//   echo                 copies standard input to standard output
//   exit N               ends with exit code N
//   env NAME             prints the variable's value, or "(unset)"
//   errors TEXT          TEXT on stderr, "out" on stdout
//   folder               prints its working folder
//   wait-for-interrupt   says "waiting", then ends with 130 when interrupted (as arvex-cli does)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>

#include "platform/console_text.h"
#include "platform/interrupt_signals.h"

int main(int argc, char** argv) {
    platform::useUnchangedStandardOutput();
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "args") {
        for (int i = 2; i < argc; ++i) std::cout << '[' << argv[i] << "]\n";
    } else if (command == "echo") {
        std::cout << std::cin.rdbuf();
    } else if (command == "exit" && argc > 2) {
        return std::atoi(argv[2]);
    } else if (command == "env" && argc > 2) {
        const char* value = std::getenv(argv[2]);
        std::cout << (value != nullptr ? value : "(unset)") << '\n';
    } else if (command == "errors" && argc > 2) {
        std::cerr << argv[2] << std::flush;
        std::cout << "out" << std::flush;
    } else if (command == "folder") {
        std::cout << std::filesystem::current_path().string() << '\n';
    } else if (command == "wait-for-interrupt") {
        platform::callOnInterrupt([] { platform::endProcessNow(130); });
        std::cout << "waiting" << std::endl;
        // Only the interrupt ends this: the test waits for it, not for time.
        for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
    } else {
        std::cerr << "unknown command\n";
        return 2;
    }
    return 0;
}
