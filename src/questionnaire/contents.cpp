/*
 * Supplies the wording and layout of the whole questionnaire as data. The constants hold
 * scenarios, instructions and answers, and the table at the end binds them into numbered sections,
 * which runMainSequence hands to runSection one after another. Letters and numbers tie this data
 * to the scoring rules: an entry's position gives its letter and a section's number selects its
 * rules, so moving either one changes what an answer earns.
 */
#include "questionnaire/contents.h"

#include <string_view>

namespace kalmentro {

namespace {

// Every line fits 74 columns, so nothing wraps on an 80-column screen.

constexpr std::string_view AccidentScenario =
    "You come upon a gruesome traffic accident in which you are not involved\n"
    "in any way. A few bystanders have already stopped and are watching the\n"
    "scene. Which of the following ways of behaving would come nearest to\n"
    "what you yourself would do?\n"
    "Please answer with complete honesty.";

// The accepted letters follow from the number of entries, here five, so A to E; the "A)" in the
// text is only what the reader sees. Moving an option means changing its printed letter and the
// rules of section 1 as well, where A and B earn 1 point, C earns 2, and D and E earn nothing.
// Continuation lines start with four spaces to line up with the text after the letter.
constexpr std::array<std::string_view, 5> AccidentOptions{{
    "A)  You would hurry away without looking, feeling sick\n"
    "    and unable to bear the sight of it.",
    "B)  You would stay on with the other bystanders\n"
    "    and stare at the scene out of curiosity.",
    "C)  You have no training in first aid, but you would\n"
    "    pull yourself together all the same and do everything\n"
    "    you could to get the victims clear of the wreckage.",
    "D)  You are trained in first aid, so you would offer\n"
    "    your help at once and do whatever you were asked.",
    "E)  Before anything else, you would make sure that\n"
    "    someone had called the emergency services.",
}};

// Printed once, above item A. The later items appear without it, so they depend on the scale that
// RatingPrompt prints under each of them.
constexpr std::string_view FirstRatingInstruction =
    "Below are a number of situations. Rate each of them by how much it\n"
    "would upset, disturb or annoy you: extremely seriously, seriously,\n"
    "slightly, or not at all.";

// runList scores an item under the letter of its position, not the one printed in its text, so the
// two must stay in step. Item C, for example, is at index 2 and is looked up as 'C': answer A
// earns 2 points there and D earns 1. The section can add at most 16 points, since items B and J
// have no rule.
constexpr std::array<std::string_view, 10> FirstRatingItems{{
    "A.  Your family's elderly dog, a loyal friend for years, dies of old age.",
    "B.  A long-awaited holiday, due to begin in three weeks' time,\n"
    "    has to be postponed by three months.",
    "C.  One of your parents dies without any warning.",
    "D.  News comes that a distant country has been struck by a deadly\n"
    "    epidemic, and that a huge number of people have died.",
    "E.  On the evening before your family sets off on a long flight,\n"
    "    you hear of a plane crash in which hundreds of people died.",
    "F.  A favourite book of yours that you lent to a friend\n"
    "    has been lost through the friend's carelessness.",
    "G.  You are stuck in traffic on your way into town. You still\n"
    "    have an hour's driving ahead of you, and you are already late\n"
    "    for a meeting that is vitally important.",
    "H.  You drop a whole box of eggs, and every one of them smashes.",
    "I.  The price of fuel is about to go up by ten per cent.",
    "J.  The government declares that it is going to pursue\n"
    "    everyone who evades paying income tax.",
}};

// With its six lines this is the longest scenario. The section still needs only 22 lines: number,
// 3 empty, 6, 2 empty, 7 of options, 2 empty and the prompt.
constexpr std::string_view DinnerScenario =
    "You have invited your employer (or your spouse's employer) and his wife\n"
    "to a meal at your home. He asks whether he may bring along a business\n"
    "contact who is rich and influential. On the evening before the meal\n"
    "you notice that the only room in which it can be held looks dreadful\n"
    "and badly needs redecorating. Which of the following plans would you\n"
    "choose?";

// A and B earn 2 points, E earns 1, and C and D earn nothing.
constexpr std::array<std::string_view, 5> DinnerOptions{{
    "A)  Ring the employer, claim illness in the family and put the meal off.",
    "B)  Stay up all night redecorating, so that the meal can go ahead.",
    "C)  Let the meal go ahead as planned and apologise for the room,\n"
    "    explaining that it is about to be redecorated.",
    "D)  Cover up the worst of it, keep the lights low and trust to luck.",
    "E)  Reserve a table at a good restaurant near your home\n"
    "    and take your guests there for the meal instead.",
}};

// Shown again together with its options after each rejected answer, because runSingleChoice
// redraws the whole section.
constexpr std::string_view CollisionScenario =
    "You are driving with a friend sitting beside you when your car\n"
    "crashes badly into another one. Which of the following would you\n"
    "do first, before anything else?";

// D is the one answer that earns nothing; the other four earn 2 points each. Reordering these
// options without the rule "ABCE" would move the free answer to another text.
constexpr std::array<std::string_view, 5> CollisionOptions{{
    "A)  Get out and see how the people in the other car are.",
    "B)  Turn to your friend and unfasten their seat belt.",
    "C)  Sit still for a moment to collect your wits.",
    "D)  Switch off the engine.",
    "E)  Look at once to see whether other traffic is coming,\n"
    "    so that you are ready in case of a pile-up.",
}};

// Does not name the ratings, so the reader learns them from RatingPrompt, which prints the scale
// below each item.
constexpr std::string_view SecondRatingInstruction =
    "Rate each of the situations below according to how much it would\n"
    "upset, disturb or annoy you.";

// Scored like the first rated list but by rules of its own, so equal letters do not earn equal
// points: item F gives 1 point for either A or D, and item J gives 2 for D and 1 for C. Items B
// and H have no rule. The section can add at most 15 points.
constexpr std::array<std::string_view, 10> SecondRatingItems{{
    "A.  It is late at night and you are trying to get to sleep,\n"
    "    but the baby next door will not stop crying.",
    "B.  Transport workers call a large-scale strike\n"
    "    over what is no more than a petty quarrel.",
    "C.  Your children's cat is run over.",
    "D.  Your bank statement shows that you have far less\n"
    "    money in your account than you expected.",
    "E.  All your holiday photographs come out blank,\n"
    "    because the lens cap was left on the camera.",
    "F.  You have had a room redecorated at great expense, and\n"
    "    now that it is finished you find that you do not like it.",
    "G.  Your television breaks down just as an evening\n"
    "    of your favourite programmes is about to begin.",
    "H.  A much-publicised space flight ends in disaster,\n"
    "    and six members of its crew are killed.",
    "I.  Every year a relative has sent you a generous cheque for\n"
    "    your birthday, which you have come to take for granted. This\n"
    "    year, because money is tight, the cheque is much smaller.",
    "J.  One of your children is caught by the police\n"
    "    after stealing something of little value.",
}};

// The line breaks are the screen's own: each '\n' starts a new printed line, and the five lines
// here count towards the 23 that the section fills, prompt included.
constexpr std::string_view PartyScenario =
    "The people next door moved in a year ago, and now they are throwing\n"
    "their first party to celebrate the anniversary. It is very loud, and\n"
    "the noise goes on until the early hours of the morning.\n"
    "Which of the following responses comes nearest to the way you\n"
    "would react?";

// Six options extend the accepted letters to F, and the section's prompt has to name the same
// range. B and E earn nothing; the other four earn 2 points each.
constexpr std::array<std::string_view, 6> PartyOptions{{
    "A)  You would phone the police and complain.",
    "B)  You would phone your neighbours and ask them politely\n"
    "    whether they could keep the noise down a little.",
    "C)  You would pull the covers over your head\n"
    "    and force yourself to sleep through it.",
    "D)  You would phone them in a fury and warn them that you\n"
    "    would call the police if the noise did not stop.",
    "E)  You would go next door and ask to be let in to the party.",
    "F)  You would resolve to throw a party as soon as possible, to get even.",
}};

// This scenario is only two lines long, but the section leaves the same 3 empty lines above it as
// the other single-choice sections after the first.
constexpr std::string_view StereoScenario =
    "The expensive new stereo system you have bought keeps going wrong.\n"
    "Which of the following courses of action comes nearest to your own?";

// A, D and E earn 2 points, C earns 1, and B and F earn nothing. A seventh option would make G an
// accepted letter, which would earn nothing until a rule named it.
constexpr std::array<std::string_view, 6> StereoOptions{{
    "A)  You would write an angry and sarcastic letter to the\n"
    "    manufacturer about the shoddiness of their product.",
    "B)  You would take it back to the shop where you bought it\n"
    "    and insist on having your money refunded.",
    "C)  You would set about repairing it yourself.",
    "D)  You would never actually do anything about it, but you would\n"
    "    grumble about it endlessly, to yourself and to everyone else.",
    "E)  You would trade it in for another make, for whatever it would fetch.",
    "F)  You would write the manufacturer a polite letter saying that,\n"
    "    at that price, you had expected it to be more reliable.",
}};

// Asks for `Yes' or `No', but the keys are A and B, as YesNoPrompt explains below each item;
// typing Y is rejected and the item is asked again.
constexpr std::string_view YesNoInstruction = "Answer `Yes' or `No' to each of the following questions:";

// Which answer earns points differs from item to item: for C and J it is B (No), for the other
// scored items A (Yes), and D has no rule. Rewording a question so that its sense turns round
// therefore needs its rule turned as well. The section can add at most 12 points.
constexpr std::array<std::string_view, 10> YesNoItems{{
    "A.  Has an argument of yours ever ended in a fight?",
    "B.  Is there some situation within your family, or some\n"
    "    family quarrel, that you dread having to face?",
    "C.  If someone asks to borrow money from you, can you\n"
    "    refuse them without feeling awkward about it?",
    "D.  Are you greatly annoyed when the political party\n"
    "    you are opposed to wins an election?",
    "E.  Do you become irritable after losing a game?",
    "F.  Do you believe that some people are lucky from the day they are born?",
    "G.  Do you sometimes wake up in the morning afraid of\n"
    "    the troubles that the day may bring?",
    "H.  Do decisions about money depress you?",
    "I.  Are you thrown off balance when your normal\n"
    "    daily routine is disturbed?",
    "J.  Are you usually punctual?",
}};

} // namespace

// The first value is the key that applyScoreRules compares with its rules, while the place in the
// array decides when a section is asked. List sections leave the prompt empty because runList gets
// its prompt as a function. The highest possible score is 53: 2 + 16 + 2 + 2 + 15 + 2 + 2 + 12 in
// section order. The spans refer to the constant arrays above, which live as long as the program.
const std::array<Section, 8> Sections{{
    {1, SectionKind::SingleChoice, 2, AccidentScenario, AccidentOptions,
     "Which would your reaction most likely be (A-E)? >"},
    {2, SectionKind::RatedList, 3, FirstRatingInstruction, FirstRatingItems, {}},
    {3, SectionKind::SingleChoice, 3, DinnerScenario, DinnerOptions, "Which would be your strategy? (A-E)  >"},
    {4, SectionKind::SingleChoice, 3, CollisionScenario, CollisionOptions, "Which would you do? (A-E)  >"},
    {5, SectionKind::RatedList, 3, SecondRatingInstruction, SecondRatingItems, {}},
    {6, SectionKind::SingleChoice, 3, PartyScenario, PartyOptions, "Which would be your reaction? (A-F)  >"},
    {7, SectionKind::SingleChoice, 3, StereoScenario, StereoOptions, "Which would be your reaction (A-F)  >"},
    {8, SectionKind::YesNoList, 2, YesNoInstruction, YesNoItems, {}},
}};

} // namespace kalmentro
