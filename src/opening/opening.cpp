/*
 * Draws the two screens that come before the first section, each ending in a wait for a key.
 * Layout is fixed by the leading spaces in the texts and by counted empty lines, and colour is a
 * state of the console that carries over from one screen to the next.
 */
#include "opening/opening.h"

#include "opening/introduction_texts.h"

#include <string_view>

namespace kalmentro {

namespace {

// Centred by their leading spaces.
constexpr std::string_view Title = "                            KALMENTRO";
constexpr std::string_view Subtitle =
    "               A SELF-ANALYZING QUESTIONAIRRE BASED ON THE BOOK\n"
    "            VORTHANGEL, AUTHORS UNKNOWN";
constexpr std::string_view Credit = "                        IBM VERSION BY ZORVANEL";
constexpr std::string_view Date = "                                 MARCH, 1988";
constexpr std::string_view TitlePause = "                         PRESS ANY KEY TO CONTINUE";

constexpr std::string_view IntroductionHeading = "                              INTRODUCTION:";
constexpr std::string_view IntroductionPause = "                          Press any key to continue";

} // namespace

void showTitle(Console& console)
{
    // The screen takes 23 lines: 13 of text and pause, title included, would not be enough to
    // judge by, since 17 of them are empty.
    console.clearScreen();
    console.setForeground(TextColor::LightGrey);
    printEmptyLines(console, 3);
    console.printLine(Title);
    printEmptyLines(console, 6);
    printLines(console, Subtitle);
    printEmptyLines(console, 3);
    console.setForeground(TextColor::Yellow);
    console.printLine(Credit);
    console.setForeground(TextColor::LightGrey);
    printEmptyLines(console, 2);
    console.printLine(Date);
    printEmptyLines(console, 3);
    console.setForeground(TextColor::Yellow);
    console.printLine(TitlePause);
    // Grey has to be restored here because showIntroduction prints its heading before it sets a
    // colour of its own.
    console.setForeground(TextColor::LightGrey);
    console.waitForAnyKey();
}

void showIntroduction(Console& console)
{
    // This screen takes 20 lines: the heading, 3 empty, 9 of text, 1 empty, 2 of text, 3 empty and
    // the pause line.
    console.clearScreen();
    console.printLine(IntroductionHeading);
    printEmptyLines(console, 3);
    console.setForeground(TextColor::Yellow);
    printLines(console, IntroductionFirstParagraph);
    printEmptyLines(console, 1);
    printLines(console, IntroductionSecondParagraph);
    printEmptyLines(console, 3);
    console.printLine(IntroductionPause);
    console.waitForAnyKey();
    console.setForeground(TextColor::Yellow);
    console.clearScreen();
}

} // namespace kalmentro
