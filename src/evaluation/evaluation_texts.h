/*
 * Holds the fixed prose of the two closing screens as compile-time constants, with the line breaks
 * already in the text and each line short enough for an 80-column screen. The two paragraphs go on
 * one screen, and one entry of ClosingTexts ends the other. Order matters in that array, since an
 * entry is tied to its band by position alone. So does the comma after each entry: without it two
 * neighbouring texts would join into one, the later ones would move up a place and the last would
 * be left empty, and it would still compile.
 */
#pragma once

#include <array>
#include <string_view>

namespace kalmentro {

// The prose of the analysis and result screens, one '\n' between lines.

inline constexpr std::string_view AnalysisFirstParagraph =
    "Every question you have answered concerns a situation that nearly everyone\n"
    "meets at some point in life: an accident, a loss, a noisy neighbour, a\n"
    "plan that goes wrong at the worst moment. Almost anyone would be troubled\n"
    "by such things to some extent, and that is normal. What matters is how far\n"
    "you are troubled, and whether your response fits the size of the event.\n"
    "Coping badly means responding out of proportion. You can over-react, so\n"
    "that a minor setback fills your thoughts for days, or you can under-react,\n"
    "brushing aside something that deserves your attention and care. Feeling\n"
    "nothing at all is no sign of strength either. A person who is untouched by\n"
    "the troubles around them, and unmoved by the suffering of others, is not\n"
    "coping with life but refusing to see it.";

// Adjacent literals are joined as they stand, so each line but the last carries its own '\n';
// without the first one the text would read "question 8,the ten questions". Length counts as well:
// the first paragraph has 11 lines and this one 5, which with the heading, the pause line and 4
// empty lines makes 22 of the screen's 25 rows, so a few more lines here would push the heading
// off the top. The wording depends on the questionnaire: it names question 8 and its ten yes or no
// questions, and the Band 2 text speaks of the final ten too, so a change to that section has to
// be made in both.
inline constexpr std::string_view AnalysisSecondParagraph =
    "For most people the greater part of the score comes from question 8,\n"
    "the ten questions answered yes or no at the end. Whatever its make-up,\n"
    "a lower total means better coping. But if many of your points were\n"
    "gathered in the earlier sections, that suggests a poorer adjustment to\n"
    "the crises of life than the same score made up mostly from question 8.";

// One closing text per result band, lowest scores first.
inline constexpr std::array<std::string_view, 6> ClosingTexts = {
    // Band 1
    "This is a result that seems almost too good to be true. If you answered\n"
    "every question honestly, you are an exceptionally self-reliant and\n"
    "well-balanced person. It is possible, though, that you have not yet met\n"
    "a really serious crisis in your life, and that some of your answers\n"
    "describe how you expect you would behave rather than how you actually\n"
    "would. None of us can know that for certain until the moment comes. Even\n"
    "so, a score this low suggests that when trouble does come, you will meet\n"
    "it head-on and with determination.",

    // Band 2
    "You handle the problems of life well. You deal with things as they\n"
    "arise and do not let them get the upper hand. If you have come through\n"
    "a serious crisis and still kept your score this low, you deserve real\n"
    "praise for that. Your points will mostly have come from the final ten\n"
    "questions, where almost everyone collects a few.",

    // Band 3
    "On the whole you cope well, although some matters get you down, and in\n"
    "certain areas a crisis can seem more than you can handle. Perhaps there\n"
    "was one serious crisis that troubled you especially, and it would be\n"
    "natural if that still shows in some of your answers. But you will\n"
    "usually manage, and manage well.",

    // Band 4
    "This is a fairly high score. Crises do affect you, and at times\n"
    "severely. It may be that your self-confidence is lower than it should\n"
    "be: you may underrate your ability to handle things, and so give up at\n"
    "the point where you could have kept going. Think back over what you have\n"
    "actually achieved in your life, and the difficulties you have already\n"
    "come through. You may find that you can handle far more than you think\n"
    "when you really try, and that each time it becomes a little easier.",

    // Band 5
    "You find life hard to manage, and you are often overwhelmed by it. The\n"
    "most likely reason is that you are easily upset emotionally, and lose\n"
    "your composure when a crisis comes. That is common in young people,\n"
    "who have not yet had much chance to learn how they weather a storm. It\n"
    "is common too in anyone who has recently been crushed by a serious\n"
    "blow, such as losing someone very close to them. Grief and shock can\n"
    "leave even a steady person feeling that nothing is manageable any\n"
    "more. If either of these is true of you, be patient with yourself. In\n"
    "such cases recovery usually follows, in its own time, and with it a\n"
    "renewed confidence in your ability to cope.",

    // Band 6
    "If you answered honestly and understood every question, your answers\n"
    "suggest that you find the crises of life very hard to bear. Begin by\n"
    "talking to a friend you trust (taking the questionnaire again, with\n"
    "care, may also be worthwhile). Consider, too, asking your family doctor\n"
    "for help and reassurance, especially if feelings of inadequacy have\n"
    "come on suddenly. Asking for help is not a sign of failure; it is one\n"
    "of the ways people cope.",
};

} // namespace kalmentro
