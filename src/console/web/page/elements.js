// The page's own elements, as index.html has them.
export const endedLine = document.getElementById('ended');
export const endedWords = document.getElementById('ended-words');
export const againButton = document.getElementById('again');
export const switchButton = document.getElementById('switch-view');
export const screenView = document.getElementById('screen');
export const spoken = document.getElementById('spoken');
export const runningWords = document.getElementById('running-words');
export const hearAgainWords = document.getElementById('hear-again-words');

// The page's own words, shown and spoken.
export const Words = {
    ended: 'The questionnaire has ended.',
    couldNotStart: (failure) => `The questionnaire could not start (${failure}).`,
    askedAgain: 'Not accepted; asked again:',
    input: 'Keys for the questionnaire',
};
