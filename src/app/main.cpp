#include <clocale>

#include "app/startup.hpp"
#include "menu/menus.hpp"

int main()
{
    std::setlocale(LC_ALL, "");
    start_up();
    main_menu();
    shutdown();
    return 0;
}
