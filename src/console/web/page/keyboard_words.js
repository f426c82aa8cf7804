// The line below the screen names the keys that end the run and leave the
// terminal once a key of a keyboard has been pressed; on a touch screen,
// until then, it says what a person without one can do (page.css). An
// on-screen keyboard's keys name no place on a keyboard.
window.addEventListener('keydown', (event) => {
    if (event.code) {
        document.body.classList.add('keyboard-keys');
    }
}, true);
