#!/usr/bin/env python3
"""Every foliant, foliant-issue and msetup command line that the README, the
manual pages and docs/ show, run as shown on the sample issue.

The commands are taken from code blocks and inline code (Markdown: fenced
blocks and `spans`; manual pages: ``` blocks, indented lines and *bold*
spans), each document's in its order, in a folder of their own that holds
the sample under the names the documents use (ISSUE_COPIES) with HOME and
XDG_CONFIG_HOME inside it, the built programs first on PATH. A synopsis (a
line with [optional] parts) runs in its shortest form. Placeholders stand
for the sample as PLACEHOLDERS says; after -o or --output a placeholder is a
new output. A command must end with 0 unless EXPECTED_CODES says otherwise.

Window runs (foliant without --headless, or an issue file started by its
first line) run on a private X server (Xvfb): once the program's window is
there it gets SIGTERM and must end with 0, as after a closed window.
`foliant-issue preview` without --once gets SIGINT (Ctrl+C) once it says it
is watching. Without Xvfb and xdotool window runs are left out, with a note.

Usage: doc_commands_test.py --source DIR --sample DIR --bin DIR [--bin DIR...]
"""

import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

PROGRAMS = ("foliant", "foliant-issue", "msetup")
# An issue file started by its first line: ./my.issue, ./out/nr1.issue.
LAUNCHER = re.compile(r"\.?\.?/[\w./-]*\.(issue|dat)")

# What the documents' placeholders stand for (paths from the current folder,
# ~ being HOME). After -o or --output a placeholder is a new output, and
# FILE after --script is the script steps.txt.
PLACEHOLDERS = {
    "SRC": "src",  # the sample unpacked
    "ISSUE": "sample.issue",
    "FILE": "sample.issue",
    "DIR": "~/issues/nr1",  # a folder with an issue, its tunes and MIDAS.CFG
    "S/E/P": "2/3/2",  # a page the sample has
    "S[/E[/P]]": "2/3/2",
    "PATTERN": "zazolc",
}

# The names under which the documents expect an issue: each a copy of the
# sample with its tunes and MIDAS.CFG beside it. work/ is the current folder,
# home/ is HOME. A name that starts with "-" is put in place only for the
# command that names it, so that another command's *.issue does not take
# it for an option.
ISSUE_COPIES = {
    "work": ["sample.issue", "name.issue", "my.issue", "issue.dat", "inkaust-1.issue",
             "-my.issue", "--odd.issue"],
    "work/archive": ["inkaust-1.issue"],
    "home/issues/nr1": ["nr1.issue", "name.issue"],
    "home/nr1": ["name.issue"],
}
SCRIPT = "key down\nkey enter\nshot list\n"  # work/steps.txt and work/s.txt
# Also in work/: src/ (the sample unpacked) and an empty out/.

# Commands the documents show failing, by their text, with the exit code
# they give for it.
EXPECTED_CODES = {
    "foliant --headless --script s.txt --trace my.issue": 73,
}
# Inline code that names a command or an option, not a command line.
MENTIONS = {
    "foliant-issue check",
    "foliant --headless --script",
    "foliant-issue export --reader-url",
}

WINDOW_WAIT = 120  # seconds for a window to appear, or a preview to start
RUN_WAIT = 300  # seconds for any other command, and for an end after a signal


class Command:
    def __init__(self, doc, line, shown, block):
        self.doc, self.line, self.shown, self.block = doc, line, shown, block
        self.output = None  # the lines a "$ " prompt's command is shown printing

    def where(self):
        return f"{self.doc}:{self.line}"


def strip_comment(text):
    return re.sub(r"(^|\s)#\s.*$", "", text).strip()


def looks_like_command(text, block):
    """A command line, not a message of the program or a bare name (a bare
    name in a code block runs: `foliant` opens the sample)."""
    words = text.split()
    if not words:
        return False
    if words[0] not in PROGRAMS and not LAUNCHER.fullmatch(words[0]):
        return False
    if any(w.endswith(":") for w in words[:2]):
        return False  # "foliant-issue pack: 8 faults"
    return block or len(words) > 1 or words[0] not in PROGRAMS


def block_commands(doc, numbered_lines):
    """The command lines of a code block: a line ending in \\ goes on in the
    next one. After a "$ " prompt the lines up to the next prompt are what
    the command prints on its standard output."""
    found = []
    i = 0
    while i < len(numbered_lines):
        number, line = numbered_lines[i]
        text = line.strip()
        while text.endswith("\\") and i + 1 < len(numbered_lines):
            i += 1
            text = text[:-1].rstrip() + " " + numbered_lines[i][1].strip()
        prompt = text.startswith("$ ")
        text = strip_comment(text[2:] if prompt else text)
        if looks_like_command(text, block=True):
            found.append(Command(doc, number, text, block=True))
            if prompt:
                found[-1].output = []
                while i + 1 < len(numbered_lines) and not numbered_lines[i + 1][1].startswith("$ "):
                    i += 1
                    found[-1].output.append(numbered_lines[i][1].rstrip())
                while found[-1].output and not found[-1].output[-1]:
                    found[-1].output.pop()
        i += 1
    return found


def span_commands(doc, text, first_line, pattern):
    """The command lines of the inline code of a paragraph (a span may wrap)."""
    found = []
    for m in pattern.finditer(text):
        shown = " ".join(m.group(1).split())
        if looks_like_command(shown, block=False):
            line = first_line + text.count("\n", 0, m.start())
            found.append(Command(doc, line, shown, block=False))
    return found


def paragraphs(numbered_lines):
    para = []
    for number, line in numbered_lines + [(0, "")]:
        if line.strip():
            para.append((number, line))
        elif para:
            yield para[0][0], "\n".join(l for _, l in para)
            para = []


def markdown_commands(path, name):
    fence, prose, found = None, [], []
    for number, line in enumerate(path.read_text(encoding="utf-8").split("\n"), 1):
        if line.lstrip().startswith("```"):
            if fence is None:
                fence = []
            else:
                found += block_commands(name, fence)
                fence = None
            prose.append((number, ""))
        elif fence is not None:
            fence.append((number, line))
        else:
            prose.append((number, line))
    span = re.compile(r"`([^`]+)`")
    for first, text in paragraphs(prose):
        found += span_commands(name, text, first, span)
    return found


def unescape_scd(text):
    return re.sub(r"\\(.)", r"\1", text)


def scd_commands(path, name):
    """A manual page's source: ``` blocks, indented lines and *bold* spans;
    its SYNOPSIS is a grammar and is not run."""
    section, fence, prose, found = "", None, [], []
    for number, line in enumerate(path.read_text(encoding="utf-8").split("\n"), 1):
        if fence is None and line.startswith("# "):
            section = line[2:].strip()
            prose.append((number, ""))
            continue
        if section == "SYNOPSIS":
            continue
        if line.startswith("```"):
            if fence is None:
                fence = []
            else:
                found += block_commands(name, fence)
                fence = None
        elif fence is not None:
            fence.append((number, unescape_scd(line)))
        elif line.startswith("\t"):
            found += block_commands(name, [(number, unescape_scd(line))])
            prose.append((number, line))
        else:
            prose.append((number, line))
    bold = re.compile(r"(?<!\\)\*((?:\\.|[^*\\])+)\*")
    for first, text in paragraphs(prose):
        for command in span_commands(name, text, first, bold):
            command.shown = re.sub(r"\b_([^_]+)_\b", r"\1", unescape_scd(command.shown))
            found.append(command)
    return found


def shortest_form(text):
    """A synopsis without its optional parts, the first of alternatives."""
    kept, depth = [], 0
    for ch in text:
        if ch == "[":
            depth += 1
        elif ch == "]":
            depth -= 1
        elif depth == 0:
            kept.append(ch)
    text = "".join(kept)
    text = re.sub(r"\s\|\s+-.*$", "", text)  # "--help | --version"
    return " ".join(text.replace("...", "").split())


class World:
    """The folders one document's commands run in."""

    def __init__(self, root, sample, issue_tool):
        self.root, self.home, self.work = root, root / "home", root / "work"
        self.sample = sample
        self.fresh_count = 0
        for folder, names in ISSUE_COPIES.items():
            for name in names:
                if not name.startswith("-"):
                    self.put_issue(root / folder / name)
        (self.home / ".config").mkdir(parents=True, exist_ok=True)
        (self.work / "out").mkdir()
        for script in ("steps.txt", "s.txt"):
            (self.work / script).write_text(SCRIPT)
        unpack = subprocess.run(
            [issue_tool, "unpack", "sample.issue", "-o", "src"], cwd=self.work,
            stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=RUN_WAIT)
        if unpack.returncode != 0:
            raise RuntimeError(f"cannot unpack the sample: {unpack.stderr}")

    def put_issue(self, path):
        path.parent.mkdir(parents=True, exist_ok=True)
        shutil.copy2(self.sample / "sample.issue", path)
        for beside in ("m1.dat", "m2.dat", "m3.dat", "MIDAS.CFG"):
            if not (path.parent / beside).exists():
                shutil.copy2(self.sample / beside, path.parent / beside)

    def dash_issues(self, words):
        return [self.work / w for w in ISSUE_COPIES["work"] if w.startswith("-") and w in words]

    def substitute(self, text):
        def fresh(m):
            self.fresh_count += 1
            return f"{m.group(1)} new-{self.fresh_count}-{m.group(2).lower()}"

        names = "|".join(re.escape(n) for n in PLACEHOLDERS)
        text = re.sub(rf"(-o|--output)\s+({names})(?![\w./])", fresh, text)
        text = re.sub(r"--script\s+FILE(?![\w./])", "--script steps.txt", text)
        return re.sub(rf"(?<![\w./])({names})(?=\.\.\.|[^\w.]|$)", lambda m: PLACEHOLDERS[m.group(1)],
                      text)


def kind_of(words):
    if LAUNCHER.fullmatch(words[0]):
        return "window"
    if words[0] == "foliant" and not {"--headless", "--help", "-h", "--version"} & set(words):
        return "window"
    if words[:2] == ["foliant-issue", "preview"] and "--once" not in words:
        return "watch"
    return "plain"


def window_of(pid, env):
    found = subprocess.run(["xdotool", "search", "--pid", str(pid)], env=env,
                           capture_output=True, text=True)
    return found.returncode == 0 and found.stdout.strip() != ""


def run(command_line, kind, cwd, env, out_log, err_log):
    """The exit code (128 + N for a signal N) and a note on how it ended."""
    with open(out_log, "w") as out, open(err_log, "w") as err:
        child = subprocess.Popen(["bash", "-c", "exec " + command_line], cwd=cwd, env=env,
                                 stdin=subprocess.DEVNULL, stdout=out, stderr=err)
    ended_by = ""
    if kind != "plain":
        deadline = time.monotonic() + WINDOW_WAIT
        while child.poll() is None and time.monotonic() < deadline:
            ready = (window_of(child.pid, env) if kind == "window"
                     else "watching " in Path(out_log).read_text(errors="replace"))
            if ready:
                child.send_signal(signal.SIGTERM if kind == "window" else signal.SIGINT)
                ended_by = " after SIGTERM" if kind == "window" else " after SIGINT"
                break
            time.sleep(0.2)
        if child.poll() is None and not ended_by:
            child.kill()
            child.wait()
            return None, f"showed no {'window' if kind == 'window' else 'start'} in {WINDOW_WAIT} s"
    try:
        child.wait(timeout=RUN_WAIT)
    except subprocess.TimeoutExpired:
        child.kill()
        child.wait()
        return None, f"did not end in {RUN_WAIT} s{ended_by}"
    code = child.returncode if child.returncode >= 0 else 128 - child.returncode
    return code, ended_by


def x_server_answers(display, server, seconds=20):
    """Whether the server at `display` takes a client within `seconds`."""
    if not shutil.which("xdpyinfo"):
        return server.poll() is None
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline and server.poll() is None:
        probe = subprocess.run(["xdpyinfo", "-display", display], stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
        if probe.returncode == 0:
            return True
        time.sleep(0.2)
    return False


def start_x_server():
    if not shutil.which("Xvfb") or not shutil.which("xdotool"):
        return None, None
    # A server that gave its number but takes no client (it lost the race
    # for its display to another one starting at the same moment, or died)
    # is replaced, so that no window run fails for want of a display.
    for _ in range(3):
        # -noreset: a server that resets when its last client leaves refuses
        # whoever connects at that moment, and a window run would end with 69.
        read, write = os.pipe()
        server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-noreset", "-screen", "0",
                                   "2560x1600x24", "-nolisten", "tcp"], pass_fds=(write,),
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        number = os.read(read, 64).decode().strip()
        os.close(read)
        if number and x_server_answers(":" + number, server):
            return server, ":" + number
        server.kill()
        server.wait()
    return None, None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", type=Path, required=True)
    parser.add_argument("--sample", type=Path, required=True)
    parser.add_argument("--bin", type=Path, action="append", required=True)
    args = parser.parse_args()

    docs = [args.source / "README.md"] + sorted((args.source / "docs").glob("*.md"))
    pages = sorted((args.source / "packaging" / "man").glob("*.scd"))
    commands = {}
    for path in docs + pages:
        name = str(path.relative_to(args.source))
        found = scd_commands(path, name) if path.suffix == ".scd" else markdown_commands(path, name)
        commands[name] = sorted(found, key=lambda c: c.line)
    failures = []
    for name in ["README.md"] + [str(p.relative_to(args.source)) for p in pages]:
        if not commands.get(name):
            failures.append(f"{name}: no command line found (is the scan broken?)")

    path = os.pathsep.join(str(b.resolve()) for b in args.bin)
    issue_tool = shutil.which("foliant-issue", path=path)
    base_env = {k: v for k, v in os.environ.items()
                if not k.startswith(("XDG_", "FOLIANT_", "SDL_", "DISPLAY", "WAYLAND_"))
                or k == "XDG_RUNTIME_DIR"}
    base_env["PATH"] = path + os.pathsep + os.environ.get("PATH", "")
    base_env["SDL_AUDIODRIVER"] = "dummy"  # the sample's music plays into nothing
    server, display = start_x_server()
    if display:
        base_env["DISPLAY"] = display
    else:
        print("note: no Xvfb or xdotool: window runs are left out")

    seen_texts = set()
    ran = skipped = 0
    try:
        for name, found in commands.items():
            if not found:
                continue
            with tempfile.TemporaryDirectory(prefix="foliant-docs-") as scratch:
                world = World(Path(scratch), args.sample.resolve(), issue_tool)
                env = dict(base_env, HOME=str(world.home),
                           XDG_CONFIG_HOME=str(world.home / ".config"))
                for command in found:
                    seen_texts.add(command.shown)
                    if command.shown in MENTIONS:
                        continue
                    line = shortest_form(world.substitute(command.shown))
                    words = line.split()
                    kind = kind_of(words)
                    if kind == "window" and not display:
                        skipped += 1
                        continue
                    dashes = world.dash_issues(words)
                    for issue in dashes:
                        world.put_issue(issue)
                    out_log, err_log = world.root / "stdout.txt", world.root / "stderr.txt"
                    code, how = run(line, kind, world.work, env, out_log, err_log)
                    if (kind == "window" and code == 69 and server
                            and not x_server_answers(display, server, 2)):
                        # The X server went away under the run, which says
                        # nothing of the command: once more on a new one.
                        print(f"note: the X server {display} stopped answering; starting another")
                        server.kill()
                        server.wait()
                        server, display = start_x_server()
                        if not display:
                            failures.append("the X server for the window runs cannot be restarted")
                            break
                        base_env["DISPLAY"] = env["DISPLAY"] = display
                        code, how = run(line, kind, world.work, env, out_log, err_log)
                    for issue in dashes:
                        issue.unlink(missing_ok=True)
                    ran += 1
                    expected = EXPECTED_CODES.get(command.shown, 0)
                    shown = f"`{command.shown}`" + (f" (run as `{line}`)" if line != command.shown else "")
                    printed = out_log.read_text(errors="replace").rstrip().split("\n")
                    if code != expected:
                        output = (err_log.read_text(errors="replace").strip()
                                  or "\n".join(printed).strip())[-2000:]
                        result = how if code is None else f"exited {code}{how}"
                        failures.append(f"{command.where()}: {shown} {result}, expected {expected}"
                                        + (f"\n{output}".replace("\n", "\n    ") if output else ""))
                    elif command.output is not None and printed != command.output:
                        failures.append(f"{command.where()}: {shown} printed\n    "
                                        + "\n    ".join(printed) + "\n  where the document shows\n    "
                                        + "\n    ".join(command.output))
                    else:
                        print(f"ok {command.where()}: {shown} {code}{how}")
    finally:
        if server:
            server.terminate()
            server.wait()
    for text in sorted((set(EXPECTED_CODES) | MENTIONS) - seen_texts):
        print(f"note: `{text}` is no longer in the documents; its entry can go")
    print(f"{ran} command lines run" + (f", {skipped} window runs left out" if skipped else ""))
    for failure in failures:
        print("FAIL: " + failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
