// A minimal curses program with the usual keypad handling, for the lone Esc
// figure: a prompt, typed letters echoed, Esc erases them, Enter ends.
#include <curses.h>

int main()
{
    initscr();
    cbreak();
    noecho();
    keypad(stdscr, TRUE);
    addstr("What is your answer? (A-D)  >");
    int row = 0;
    int column = 0;
    getyx(stdscr, row, column);
    for (;;) {
        const int key = getch();
        if (key == '\n' || key == '\r' || key == ERR) {
            break;
        }
        if (key == 27) {
            move(row, column);
            clrtoeol();
        } else if (key >= ' ' && key <= '~') {
            addch(static_cast<chtype>(key));
        }
    }
    endwin();
    return 0;
}
