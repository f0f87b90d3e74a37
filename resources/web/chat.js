// The chat page: speaks JSON with the server over a WebSocket at /chat. Every
// text from the chat is shown as text (textContent), never as markup.
"use strict";

const LOBBY = "The Lobby";
const MAX_LINES = 500;
// The longest line a user may type, in characters, on every door.
const MAX_TYPED = 1023;
// Past this many characters the input line says how many are left.
const SHOW_LEFT_FROM = MAX_TYPED - 100;
// The longest wait between two tries to come back, in seconds.
const LONGEST_RETRY = 30;

const state = {
    socket: null,
    nickname: "",
    wire: "",
    character: 0,
    room: LOBBY,
    signedOn: false,
    inSession: false, // signed on once since the sign-on form: a drop is tried again
    leaving: false, // the user signed off, or was thrown out: no reconnecting
    retry: 0,
    away: false,
    answered: new Set(), // wire names answered while away, once each per absence
    people: [], // {nickname, wire, character} in the current room
    whispers: new Map(), // wire name -> panel
};

const $ = (id) => document.getElementById(id);

// A name or text as bytes, each byte a character: how names go back to the server.
function toWire(text) {
    return String.fromCharCode(...new TextEncoder().encode(text));
}

function send(request) {
    if (state.socket && state.socket.readyState === WebSocket.OPEN) {
        state.socket.send(JSON.stringify(request));
    }
}

function element(tag, text, className) {
    const made = document.createElement(tag);
    if (text !== undefined) {
        made.textContent = text;
    }
    if (className) {
        made.className = className;
    }
    return made;
}

function addLine(box, text, kind) {
    const atEnd = box.scrollHeight - box.scrollTop - box.clientHeight < 4;
    box.append(element("p", text, kind));
    while (box.childElementCount > MAX_LINES) {
        box.firstElementChild.remove();
    }
    if (atEnd) {
        box.scrollTop = box.scrollHeight;
    }
}

function say(text, kind) {
    state.inEarlier = false;
    addLine($("lines"), text, kind);
}

function namesMe(text) {
    return state.nickname !== "" && text.toLowerCase().includes(state.nickname.toLowerCase());
}

// A line said before the user came into the room: muted, under one divider per
// answer, with the time it was said, and never a notification.
function sayEarlier(message) {
    const lines = $("lines");
    if (!state.inEarlier) {
        addLine(lines, "earlier in this room", "divider");
        state.inEarlier = true;
    }
    const said = new Date(message.at * 1000);
    const time = said.toLocaleTimeString([], { hour: "2-digit", minute: "2-digit", hour12: false });
    addLine(lines, `[${time}] ${message.text}`, "earlier");
}

function notify(title, body) {
    if (document.hidden && "Notification" in window && Notification.permission === "granted") {
        new Notification(title, { body });
    }
}

// The sign-on form.

function buildCharacters() {
    const box = $("characters");
    for (let n = 1; n <= 20; ++n) {
        const label = element("label");
        const input = element("input");
        input.type = "radio";
        input.name = "character";
        input.value = String(n);
        input.checked = n === 1;
        const picture = element("img");
        picture.src = `/characters/${n}.png`;
        picture.alt = `Character ${n}`;
        label.append(input, picture);
        box.append(label);
    }
}

function showSecurity() {
    $("security").textContent = location.protocol === "https:"
        ? "Encrypted connection."
        : "This connection is not encrypted: others on the network can read what is said.";
}

function signOnFailed(text) {
    $("signOnError").textContent = text;
    $("signOnButton").disabled = false;
    state.leaving = true;
    if (state.socket) {
        state.socket.close();
    }
}

function connect() {
    const scheme = location.protocol === "https:" ? "wss:" : "ws:";
    const socket = new WebSocket(`${scheme}//${location.host}/chat`);
    state.socket = socket;
    socket.addEventListener("open", () => {
        state.historyOffered = false;
        send({ type: "signOn", nickname: state.nickname, character: state.character });
    });
    socket.addEventListener("message", (event) => {
        let message;
        try {
            message = JSON.parse(event.data);
        } catch {
            return;
        }
        receive(message);
    });
    socket.addEventListener("close", (event) => {
        if (socket !== state.socket) {
            return;
        }
        state.signedOn = false;
        if (state.leaving) {
            return;
        }
        if (!state.inSession) {
            signOnFailed(event.reason || "error: could not reach the server.");
            return;
        }
        // Dropped, or the server went away: back with the same nickname and
        // room, a little later each time, for as long as the page is open.
        const wait = Math.min(LONGEST_RETRY, 2 ** state.retry++);
        say(`Connection lost; trying again in ${wait} s.`, "host");
        setTimeout(connect, wait * 1000);
    });
}

function startSignOn(event) {
    event.preventDefault();
    const nickname = $("nickname").value.trim();
    if (nickname === "") {
        $("signOnError").textContent = "error: please enter a nickname to use.";
        return;
    }
    state.nickname = nickname;
    state.wire = toWire(nickname);
    state.character = Number(document.querySelector("input[name=character]:checked").value);
    state.room = LOBBY;
    state.leaving = false;
    state.inSession = false;
    state.retry = 0;
    setInputEnabled(true);
    $("signOnError").textContent = "";
    $("signOnButton").disabled = true;
    if ("Notification" in window && Notification.permission === "default") {
        Notification.requestPermission();
    }
    connect();
}

function signedOn() {
    const returning = state.room !== LOBBY;
    if (state.inSession) {
        say("Reconnected.", "host");
    }
    state.signedOn = true;
    state.inSession = true;
    state.retry = 0;
    $("signOn").hidden = true;
    $("chat").hidden = false;
    $("me").textContent = `Signed on as ${state.nickname}`;
    $("signOnButton").disabled = false;
    if (returning) {
        send({ type: "enter", room: state.room });
    } else {
        $("say").focus();
    }
    send({ type: "rooms" });
}

// What the server says.

function receive(message) {
    switch (message.type) {
    case "door":
        $("security").textContent = message.encrypted
            ? `Encrypted connection. Compare the server's fingerprint with the one the operator gives: ${message.fingerprint}`
            : "This connection is not encrypted: others on the network can read what is said.";
        break;
    case "people":
        if (!state.signedOn) {
            signedOn();
        }
        if (message.room !== state.room && message.room === state.pendingRoom) {
            state.room = message.room;
            state.pendingRoom = undefined;
            $("roomTitle").textContent = message.room;
            say(`You are now in ${message.room}.`, "host");
            if (state.historyOffered) {
                send({ type: "history" });
            }
        }
        if (message.room === state.room) {
            showPeople(message.people);
        }
        break;
    case "rooms":
        showRooms(message.rooms);
        break;
    case "refused":
        if (state.signedOn) {
            say(message.text, "host");
        } else if (state.inSession) {
            endSession(message.text);
        } else {
            signOnFailed(message.text);
        }
        break;
    case "host":
        if (!state.signedOn) {
            if (state.inSession) {
                endSession(message.text);
            } else {
                signOnFailed(message.text);
            }
        } else {
            say(message.shown, "host");
            state.pendingRoom = undefined;
        }
        break;
    case "renamed":
        state.nickname = message.nickname;
        state.wire = message.wire;
        $("signOnError").textContent = "";
        say("The nick you chose is already in use on the Tessel Chat server. " +
            `You have been assigned a new generated nick of ${message.nickname}.`, "host");
        $("me").textContent = `Signed on as ${state.nickname}`;
        break;
    case "kicked":
        say(message.shown, "host");
        if (message.nickname === state.nickname) {
            notify("Tessel Chat", "You have been kicked.");
            endSession("You have been thrown out by the operator. Reload the page to sign on again.");
        }
        break;
    case "left":
        say(message.shown, "host");
        break;
    case "closing":
        say(message.shown, "host");
        break;
    case "choked":
        say(message.shown, "host");
        break;
    case "historyOffered":
        state.historyOffered = true;
        send({ type: "history" });
        break;
    case "line":
    case "notice":
    case "away":
    case "text": {
        if (message.earlier) {
            sayEarlier(message);
            break;
        }
        const kind = message.type === "text" ? "line" : message.type;
        const yell = message.type === "notice" && message.text.includes(" yells ");
        say(message.text, `${yell ? "yell" : kind}${message.speaker === state.nickname ? " mine" : ""}`);
        if (message.speaker !== state.nickname && namesMe(message.text)) {
            notify(`Tessel Chat: ${state.room}`, message.text);
        }
        break;
    }
    case "sound":
        say(message.shown, "notice");
        break;
    case "whisper":
        whisperReceived(message);
        break;
    case "online": {
        const panel = state.whispers.get(message.wire);
        const words = `${message.nickname} is ${message.online ? "online" : "not online"}.`;
        if (panel) {
            addLine(panel.lines, words, "host");
        } else {
            say(words, "host");
        }
        break;
    }
    }
}

function showPeople(people) {
    state.people = people;
    const list = $("people");
    list.replaceChildren();
    for (const person of people) {
        const item = element("li");
        const picture = element("img");
        picture.src = `/characters/${person.character >= 1 && person.character <= 20 ? person.character : "unknown"}.png`;
        picture.alt = "";
        const name = element("button", person.nickname);
        name.type = "button";
        name.setAttribute("aria-label", `Whisper to ${person.nickname}`);
        name.addEventListener("click", () => openWhisper(person.nickname, person.wire, true));
        item.append(picture, name);
        list.append(item);
    }
    $("peopleTitle").textContent = `People (${people.length})`;
}

function showRooms(rooms) {
    const list = $("rooms");
    list.replaceChildren();
    for (const room of rooms) {
        const item = element("li");
        const enter = element("button", room);
        enter.type = "button";
        enter.setAttribute("aria-label", `Enter ${room}`);
        enter.addEventListener("click", () => enterRoom(room));
        item.append(enter);
        list.append(item);
    }
}

function enterRoom(room) {
    if (room === "" || room === state.room) {
        return;
    }
    state.pendingRoom = room;
    send({ type: "enter", room });
}

// Whispers: a panel per person.

function openWhisper(shown, wire, focus) {
    let panel = state.whispers.get(wire);
    if (!panel) {
        const box = element("section", undefined, "whisper-panel");
        box.setAttribute("aria-label", `Whispers with ${shown}`);
        const title = element("h3");
        title.append(element("span", `Whispers with ${shown}`));
        const online = element("button", "Online?");
        online.type = "button";
        online.addEventListener("click", () => send({ type: "online", nickname: wire }));
        const shut = element("button", "Close");
        shut.type = "button";
        shut.addEventListener("click", () => {
            box.remove();
            state.whispers.delete(wire);
        });
        title.append(online, shut);
        const lines = element("div", undefined, "lines");
        lines.setAttribute("role", "log");
        lines.setAttribute("aria-live", "polite");
        lines.tabIndex = 0;
        const form = element("form", undefined, "say");
        const input = element("input");
        input.setAttribute("aria-label", `Whisper to ${shown}`);
        input.autocomplete = "off";
        const go = element("button", "Whisper");
        go.type = "submit";
        form.append(input, go);
        form.addEventListener("submit", (event) => {
            event.preventDefault();
            const text = input.value;
            if (text.trim() === "") {
                return;
            }
            if (sendTyped({ type: "whisper", nickname: wire, text }, input)) {
                input.value = "";
            }
        });
        box.append(title, lines, form);
        $("whispers").append(box);
        panel = { box, lines, input };
        state.whispers.set(wire, panel);
    }
    if (focus) {
        panel.input.focus();
    }
    return panel;
}

function whisperReceived(message) {
    // The user's own whisper, back from the server: shown where it went.
    if (message.mine) {
        const panel = openWhisper(message.to, message.toWire, false);
        addLine(panel.lines, message.text, "whisper mine");
        return;
    }
    const panel = openWhisper(message.from, message.fromWire, false);
    addLine(panel.lines, message.text, "whisper");
    notify(`Tessel Chat: ${message.from} whispers`, message.text);
    // Away, each person is answered once until the user is back.
    if (state.away && !state.answered.has(message.fromWire)) {
        state.answered.add(message.fromWire);
        send({ type: "whisper", nickname: message.fromWire, text: "I am away right now." });
    }
}

// The input line and its commands.

function personNamed(name) {
    const wanted = name.toLowerCase();
    const person = state.people.find((p) => p.nickname.toLowerCase() === wanted);
    return person ? person.wire : toWire(name);
}

// Whether what the user typed in input can go; when not, the user is told
// why and the text stays: too long, or no connection.
function canSend(input) {
    const length = [...input.value].length;
    if (length > MAX_TYPED) {
        say(`Not sent: it is ${length} characters long, ${length - MAX_TYPED} more than the ` +
            `${MAX_TYPED} a line may have.`, "host");
        return false;
    }
    if (!state.signedOn) {
        say("Not sent: the connection is down. What you typed stays where it is.", "host");
        return false;
    }
    return true;
}

function sendTyped(request, input) {
    if (!canSend(input)) {
        return false;
    }
    send(request);
    return true;
}

// What the line typed in the chat asks for: a request, or words for the user.
function typedRequest(text) {
    if (text.startsWith("//")) {
        return { type: "say", text: text.slice(1) };
    }
    if (!text.startsWith("/")) {
        return { type: "say", text };
    }
    const [command, ...rest] = text.split(" ");
    const argument = rest.join(" ").trim();
    switch (command.toLowerCase()) {
    case "/me":
        return { type: "action", text: argument };
    case "/slap":
        return argument === "" ? "Slap whom? /slap NAME" : { type: "slap", nickname: personNamed(argument) };
    case "/yell":
        return { type: "yell", text: argument };
    case "/roll":
        return { type: "roll" };
    case "/msg": {
        const [name, ...words] = argument.split(" ");
        const said = words.join(" ").trim();
        return name === "" || said === "" ? "Whisper what to whom? /msg NAME text"
            : { type: "whisper", nickname: personNamed(name), text: said };
    }
    case "/join":
        return argument === "" ? "Enter which room? /join ROOM" : { type: "enter", room: argument };
    default:
        return `${command} is no command here: /me, /slap, /yell, /roll, /msg NAME, /join ROOM; ` +
            "start a line with // to say it as it is.";
    }
}

function sayTyped(event) {
    event.preventDefault();
    const input = $("say");
    const text = input.value;
    if (text.trim() === "") {
        return;
    }
    const request = typedRequest(text);
    if (typeof request === "string") {
        say(request, "host");
        return;
    }
    if (request.type === "enter") {
        if (canSend(input)) {
            input.value = "";
            enterRoom(request.room);
        }
        return;
    }
    if (sendTyped(request, input)) {
        input.value = "";
        showLeft();
    }
}

// Near the longest a line may be, the input says how many characters are left.
function showLeft() {
    const left = MAX_TYPED - [...$("say").value].length;
    const shown = $("left");
    shown.textContent = left >= MAX_TYPED - SHOW_LEFT_FROM ? ""
        : left >= 0 ? `${left} left` : `${-left} too many`;
    shown.classList.toggle("over", left < 0);
}

// The session is over for good: said in words, and nothing more can be typed.
function endSession(words) {
    state.leaving = true;
    state.signedOn = false;
    say(words, "host");
    setInputEnabled(false);
    if (state.socket) {
        state.socket.close();
    }
}

function setInputEnabled(enabled) {
    for (const id of ["say", "awayButton", "roomName", "refreshRooms"]) {
        $(id).disabled = !enabled;
    }
    for (const button of document.querySelectorAll("#sayForm button, #roomForm button")) {
        button.disabled = !enabled;
    }
}

function toggleAway() {
    state.away = !state.away;
    state.answered.clear();
    $("awayButton").setAttribute("aria-pressed", String(state.away));
    $("awayButton").textContent = state.away ? "Back" : "Away";
    send({ type: "away", text: state.away ? "is away." : "is back." });
}

function signOff() {
    state.leaving = true;
    send({ type: "signOff" });
    if (state.socket) {
        state.socket.close();
    }
    state.signedOn = false;
    $("chat").hidden = true;
    $("signOn").hidden = false;
    $("lines").replaceChildren();
    $("whispers").replaceChildren();
    state.whispers.clear();
}

document.addEventListener("DOMContentLoaded", () => {
    buildCharacters();
    showSecurity();
    $("signOnForm").addEventListener("submit", startSignOn);
    $("sayForm").addEventListener("submit", sayTyped);
    $("say").addEventListener("input", showLeft);
    $("roomForm").addEventListener("submit", (event) => {
        event.preventDefault();
        enterRoom($("roomName").value.trim());
        $("roomName").value = "";
    });
    $("refreshRooms").addEventListener("click", () => send({ type: "rooms" }));
    $("awayButton").addEventListener("click", toggleAway);
    $("signOffButton").addEventListener("click", signOff);
});
