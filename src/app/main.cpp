#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include "app/command_line.hpp"
#include "app/startup.hpp"
#include "menu/menus.hpp"

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
    int status = apply_command_line(parse_command_line(args), stdout, stderr);
    if (status >= 0) return status;
    std::setlocale(LC_ALL, "");
    start_up();
    main_menu();
    shutdown();
    return 0;
}
