#!/usr/bin/env python3
"""The chat page in a real browser (headless Chromium) against a real server.

A browser user and a raw peer (a bare TCP socket speaking the wire protocol)
sign on, chat both ways in the Lobby, move to a room, whisper each other, and
the browser user sees a kick, after which the page takes no more input; a line
holding markup shows as text; a WebSocket from a foreign page is refused; a
second browser with a nickname in use is told; the page's slash commands, an
over-long line and the away answer behave; the page survives a restart.

Usage: web_page_test.py SERVER TESSELCTL
Exits 77 (skipped) when Chromium, its driver or Selenium is missing.
"""

import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time

try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.by import By
    from selenium.webdriver.support.ui import WebDriverWait
except ImportError:
    print("SKIP: python3-selenium is not installed")
    sys.exit(77)

DRIVER = shutil.which("chromedriver")
if DRIVER is None or shutil.which("chromium") is None:
    print("SKIP: chromium and chromium-driver are not installed")
    sys.exit(77)

WAIT = 20


def wire(text):
    return bytes((c - 4) & 0xFF for c in text.encode())


def unwire(data):
    return bytes((c + 4) & 0xFF for c in data).decode(errors="replace")


class RawPeer:
    """A peer written to the plain protocol: what it reads, decoded, joined."""

    def __init__(self, port, nickname):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=WAIT)
        self.sock.settimeout(0.2)
        self.nickname = nickname
        self.seen = ""
        self.send(f"<LOGIN> {nickname}(3 )")
        self.wait_for("<ADDN>")

    def send(self, text):
        self.sock.sendall(wire(text))
        time.sleep(0.05)  # one message per read for the server

    def say(self, room, text):
        self.send(f"<CURROOM:{room}><{self.nickname}> {text}  <END>")

    def pump(self):
        try:
            data = self.sock.recv(65536)
        except socket.timeout:
            return
        if data:
            self.seen += unwire(data)

    def wait_for(self, text):
        end = time.monotonic() + WAIT
        while time.monotonic() < end:
            if text in self.seen:
                return
            self.pump()
        raise AssertionError(f"the raw peer never read {text!r}; it read {self.seen[-600:]!r}")


def start_server(program, state, again=None):
    """Starts the server on ports of its choosing, or on those it had before."""
    where = ["--port", "0"] if again is None else \
        ["--port", str(again["plain"]), "--tls-port", str(again["tls"]),
         "--web-port", str(again["web"])]
    server = subprocess.Popen(
        [program, *where, "--bind", "127.0.0.1", "--state-directory", state,
         "--control-socket", os.path.join(state, "control"), "--no-announce",
         "--message-spacing", "0"],
        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    ports = {}
    end = time.monotonic() + WAIT
    while time.monotonic() < end and len(ports) < 4:
        line = server.stdout.readline()
        if not line:
            break
        if m := re.search(r"page at http://127\.0\.0\.1:(\d+)/", line):
            ports["web"] = int(m.group(1))
        elif m := re.search(r"listening for TLS on 127\.0\.0\.1:(\d+)", line):
            ports["tls"] = int(m.group(1))
        elif m := re.search(r"listening on 127\.0\.0\.1:(\d+)", line):
            ports["plain"] = int(m.group(1))
        elif m := re.search(r"fingerprint (SHA256:[0-9A-F:]+)", line):
            ports["fingerprint"] = m.group(1)
    if len(ports) < 4:
        server.kill()
        raise AssertionError(f"the server did not say its ports: {ports}")
    return server, ports


def browser(profile):
    options = webdriver.ChromeOptions()
    for argument in ("--headless=new", "--no-sandbox", "--disable-gpu",
                     "--disable-dev-shm-usage", f"--user-data-dir={profile}",
                     # The server's certificate is its own; the page shows its fingerprint.
                     "--ignore-certificate-errors"):
        options.add_argument(argument)
    return webdriver.Chrome(service=Service(DRIVER), options=options)


def lines_text(driver):
    return driver.find_element(By.ID, "lines").text


def wait_until(driver, condition, what):
    try:
        WebDriverWait(driver, WAIT).until(lambda d: condition(d))
    except Exception as error:
        raise AssertionError(f"{what}; the page shows: {lines_text(driver)[-800:]!r}") from error


def sign_on(driver, url, nickname, character=5):
    driver.get(url)
    driver.find_element(By.ID, "nickname").send_keys(nickname)
    driver.find_element(By.CSS_SELECTOR, f"input[name=character][value='{character}']").click()
    driver.find_element(By.ID, "signOnButton").click()


def type_line(driver, text, field="say"):
    box = driver.find_element(By.ID, field)
    box.clear()
    box.send_keys(text)
    box.submit()


def set_line(driver, text, field="say"):
    """Puts text in a field as a paste would, in one go, and sends it."""
    driver.execute_script(
        "const box = document.getElementById(arguments[0]); box.value = arguments[1];"
        "box.dispatchEvent(new Event('input')); box.form.requestSubmit();", field, text)


def stop(server):
    server.terminate()
    try:
        server.wait(timeout=10)
    except subprocess.TimeoutExpired:
        server.kill()


def foreign_origin_refused(port):
    request = (f"GET /chat HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nUpgrade: websocket\r\n"
               "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
               "Sec-WebSocket-Version: 13\r\nOrigin: http://elsewhere.example\r\n\r\n")
    with socket.create_connection(("127.0.0.1", port), timeout=WAIT) as sock:
        sock.sendall(request.encode())
        answer = sock.recv(4096).decode(errors="replace")
    assert answer.startswith("HTTP/1.1 403"), f"a foreign page's WebSocket got {answer!r}"


def main():
    program, tesselctl = sys.argv[1], sys.argv[2]
    state = tempfile.mkdtemp(prefix="tessel-web-")
    server, ports = start_server(program, state)
    url = f"http://127.0.0.1:{ports['web']}/"
    drivers = []
    try:
        foreign_origin_refused(ports["web"])
        print("ok: a WebSocket from another site's page is refused")

        web = browser(os.path.join(state, "profile-a"))
        drivers.append(web)
        raw = RawPeer(ports["plain"], "Rawy")

        sign_on(web, url, "Webby")
        wait_until(web, lambda d: d.find_element(By.ID, "chat").is_displayed(),
                   "the browser user never got into the chat")
        wait_until(web, lambda d: "Rawy" in d.find_element(By.ID, "people").text,
                   "the people list does not show the raw peer")
        print("ok: the browser user signed on and sees who is there")

        raw.say("The Lobby", "hello browser")
        wait_until(web, lambda d: "<Rawy> hello browser" in lines_text(d),
                   "the raw peer's line did not reach the page")
        type_line(web, "hello raw peer")
        raw.wait_for("<Webby> hello raw peer")
        print("ok: the two chat both ways in the Lobby")

        raw.say("The Lobby", "<img src=x onerror=alert(1)>")
        wait_until(web, lambda d: "<img src=x onerror=alert(1)>" in lines_text(d),
                   "the line with markup was not shown as text")
        assert not web.find_elements(By.CSS_SELECTOR, "#lines img"), "markup became an element"
        print("ok: a line holding markup shows as text")

        raw.send("<WHISP><TO:Webby><FROM: Rawy>;<Rawy> psst browser")
        wait_until(web, lambda d: any("psst browser" in p.text for p in
                                      d.find_elements(By.CSS_SELECTOR, ".whisper-panel")),
                   "the whisper did not open a panel")
        panel_input = web.find_element(By.CSS_SELECTOR, ".whisper-panel input")
        panel_input.send_keys("psst raw")
        panel_input.submit()
        raw.wait_for("<WHISP><TO:Rawy><FROM: Webby>;<Webby> psst raw")
        wait_until(web, lambda d: "<Webby> psst raw" in
                   d.find_element(By.CSS_SELECTOR, ".whisper-panel").text,
                   "the user's own whisper is not shown where it went")
        panels = [p.get_attribute("aria-label") for p in
                  web.find_elements(By.CSS_SELECTOR, ".whisper-panel")]
        assert panels == ["Whispers with Rawy"], panels
        print("ok: they whisper each other, and nobody whispers with themselves")

        type_line(web, "/msg Rawy by command")
        raw.wait_for("<WHISP><TO:Rawy><FROM: Webby>;<Webby> by command")
        type_line(web, "/dance wildly")
        wait_until(web, lambda d: "/dance is no command here" in lines_text(d),
                   "an unknown command was not refused in words")
        assert web.find_element(By.ID, "say").get_attribute("value") == "/dance wildly", \
            "a refused command was not kept for mending"
        type_line(web, "//dance is a path")
        raw.wait_for("<Webby> /dance is a path")
        assert "wildly" not in raw.seen, "an unknown command went to the room"
        set_line(web, "x" * 1100)
        wait_until(web, lambda d: "Not sent: it is 1100 characters long, 77 more" in lines_text(d),
                   "an over-long line was not refused in words")
        left = web.find_element(By.ID, "left").text
        assert left == "77 too many", left
        assert len(web.find_element(By.ID, "say").get_attribute("value")) == 1100
        set_line(web, "")
        print("ok: /msg whispers, an unknown command and an over-long line are refused in words")

        web.find_element(By.ID, "awayButton").click()
        raw.send("<WHISP><TO:Webby><FROM: Rawy>;<Rawy> are you there")
        raw.send("<WHISP><TO:Webby><FROM: Rawy>;<Rawy> hello?")
        raw.wait_for("<Webby> I am away right now.")
        raw.say("The Lobby", "marker after the whispers")
        wait_until(web, lambda d: "marker after the whispers" in lines_text(d),
                   "the page did not hear the raw peer")
        raw.pump()
        assert raw.seen.count("I am away right now.") == 1, raw.seen[-600:]
        web.find_element(By.ID, "awayButton").click()
        print("ok: away, each whisperer is answered once")

        type_line(web, "/join Games")
        wait_until(web, lambda d: d.find_element(By.ID, "roomTitle").text == "Games",
                   "the browser user did not move to Games")
        raw.send("<NEWROOM:Games>Rawy(3 )")
        raw.wait_for("<CURROOM:Games>")
        raw.say("Games", "in games now")
        wait_until(web, lambda d: "<Rawy> in games now" in lines_text(d),
                   "a line in Games did not reach the page")
        print("ok: both moved to a room and chat there")

        other = browser(os.path.join(state, "profile-b"))
        drivers.append(other)
        sign_on(other, url, "Webby", character=7)
        wait_until(other, lambda d: "already in use" in lines_text(d),
                   "a second Webby was not told the nickname is in use")
        print("ok: a nickname in use is told in words")

        lobby_peer = RawPeer(ports["plain"], "Lobbo")
        for n in range(10):
            lobby_peer.say("The Lobby", f"lobby line {n}")
            raw.say("Games", f"games line {n}")
        raw.wait_for("games line 9")

        secure = browser(os.path.join(state, "profile-c"))
        drivers.append(secure)
        sign_on(secure, f"https://127.0.0.1:{ports['web']}/", "Secure")
        wait_until(secure, lambda d: d.find_element(By.ID, "chat").is_displayed(),
                   "the browser user over HTTPS never got into the chat")
        security = secure.find_element(By.ID, "security").text
        assert "Encrypted" in security and ports["fingerprint"] in security, security
        print("ok: the same port answers HTTPS and WSS, and the page shows the fingerprint")

        def earlier_lines(driver):
            return [p.text.rstrip() for p in driver.find_elements(By.CSS_SELECTOR, "#lines p.earlier")]

        wait_until(secure, lambda d: any("lobby line 9" in t for t in earlier_lines(d)),
                   "the Lobby's recent lines did not reach a late browser user")
        lobby = earlier_lines(secure)
        assert [re.sub(r"^\[\d\d:\d\d\] ", "", t) for t in lobby[-10:]] == \
            [f"<Lobbo> lobby line {n}" for n in range(10)], lobby
        assert lobby[0].endswith("<Rawy> hello browser"), lobby
        dividers = secure.find_elements(By.CSS_SELECTOR, "#lines p.divider")
        assert [d.text for d in dividers] == ["earlier in this room"], [d.text for d in dividers]
        type_line(secure, "Games", field="roomName")
        wait_until(secure, lambda d: any("games line 9" in t for t in earlier_lines(d)),
                   "the recent lines of Games did not reach the browser user who entered it")
        games = [t for t in earlier_lines(secure) if "games" in t]
        assert [re.sub(r"^\[\d\d:\d\d\] ", "", t) for t in games] == \
            ["<Rawy> in games now"] + [f"<Rawy> games line {n}" for n in range(10)], games
        print("ok: a late browser user sees each room's recent lines, marked, in order, timed")

        who = subprocess.run([tesselctl, "--socket", os.path.join(state, "control"), "who"],
                             check=True, capture_output=True, text=True, timeout=WAIT).stdout
        assert re.search(r"Webby.*  web", who), f"who does not list the browser user: {who!r}"
        print("ok: who lists the browser user as web")

        stop(server)
        wait_until(web, lambda d: "Connection lost; trying again" in lines_text(d),
                   "the page did not see the server go")
        set_line(web, "typed while it was away")
        wait_until(web, lambda d: "Not sent: the connection is down" in lines_text(d),
                   "a line typed without a connection was not refused in words")
        assert web.find_element(By.ID, "say").get_attribute("value") == "typed while it was away"
        server, ports = start_server(program, state, again=ports)
        wait_until(web, lambda d: "Reconnected." in lines_text(d),
                   "the page did not come back after the restart")
        wait_until(web, lambda d: d.find_element(By.ID, "roomTitle").text == "Games",
                   "the page did not come back to its room")
        web.find_element(By.ID, "say").submit()
        back = RawPeer(ports["plain"], "Backy")
        back.send("<NEWROOM:Games>Backy(3 )")
        back.wait_for("<Webby> typed while it was away")
        print("ok: the page survives a restart, back in its room, and sends what was kept")

        subprocess.run([tesselctl, "--socket", os.path.join(state, "control"), "kick", "Webby"],
                       check=True, capture_output=True, timeout=WAIT)
        wait_until(web, lambda d: "thrown out by the operator" in lines_text(d),
                   "the browser user was not told of the kick")
        assert not web.find_element(By.ID, "say").is_enabled(), "a kicked page still takes input"
        time.sleep(3)
        assert "Reconnected." not in lines_text(web).split("thrown out")[-1], \
            "a kicked page came back by itself"
        print("ok: a kicked page says so, takes no more input and stays out")
    finally:
        for driver in drivers:
            driver.quit()
        stop(server)
        shutil.rmtree(state, ignore_errors=True)


if __name__ == "__main__":
    main()
