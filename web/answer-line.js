// The answer line below the terminal: an ordinary text field, where a
// phone's keyboard types as anywhere else, and its Enter button (or the
// keyboard's Enter). The line goes to the terminal as if typed there and
// ended with Enter, so the page's line discipline takes it as any other.
"use strict";

function answerLine(form, field, term) {
  form.addEventListener("submit", (event) => {
    event.preventDefault();
    term.input(field.value + "\r", true);
    field.value = "";
  });
}
