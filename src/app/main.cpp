#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include "app/batch_run.hpp"
#include "app/command_line.hpp"
#include "app/startup.hpp"
#include "kit/text_encoding.hpp"
#include "menu/menus.hpp"

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
    if (batch_requested(args)) {
        // The terminal's encoding, for names on the command line and in the list.
        std::setlocale(LC_CTYPE, "");
        return run_batch(args, encoding_is_utf8(), stdout, stderr);
    }
    int status = apply_command_line(parse_command_line(args), stdout, stderr);
    if (status >= 0) return status;
    // Only the character type is taken from the environment: the terminal's encoding (UTF-8 or
    // not) for the terminal library and the wide-character calls. Every text the program shows
    // or prints is its own, so the other categories stay "C" (a system error's text included,
    // in the language of the rest of its line), and their files are never read.
    std::setlocale(LC_CTYPE, "");
    start_up();
    main_menu();
    shutdown();
    return 0;
}
