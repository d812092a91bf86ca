#!/usr/bin/env python3
"""Runs an Octave session on a terminal of its own and types into it, as a user
at the prompt would: each argument after the Octave command is one line to type,
or the word CTRL-D for an end of file (Ctrl-D at the start of a line). Before
each line after the first it waits for the text given with --after, if any.
Prints everything the session wrote to the terminal; exits with the session's
status.

    terminal_session.py octave-cli [--after TEXT LINE ...] LINE ...
"""
import os
import pty
import sys


def main():
    argv = sys.argv[1:]
    octave = argv.pop(0)
    steps = []  # (text to wait for or None, bytes to type)
    while argv:
        wait = None
        if argv[0] == '--after':
            wait = argv[1].encode()
            argv = argv[2:]
        line = argv.pop(0)
        steps.append((wait, b'\x04' if line == 'CTRL-D' else line.encode() + b'\n'))

    pid, fd = pty.fork()
    if pid == 0:
        os.execvp(octave, [octave, '--no-history', '--no-init-file', '--no-window-system', '--quiet',
                           '--no-line-editing'])
    seen = b''
    ended = False

    def read_more():
        nonlocal seen, ended
        try:
            chunk = os.read(fd, 4096)
        except OSError:  # the session closed its terminal
            chunk = b''
        if not chunk:
            ended = True
        seen += chunk

    for wait, keys in steps:
        # Blocks until the text appears or the session ends: a session that
        # ends early fails the check that follows.
        while wait is not None and wait not in seen and not ended:
            read_more()
        if ended:
            break
        try:
            os.write(fd, keys)
        except OSError:
            break
    while not ended:
        read_more()
    _, status = os.waitpid(pid, 0)
    sys.stdout.write(seen.decode(errors='replace'))
    sys.exit(os.waitstatus_to_exitcode(status))


if __name__ == '__main__':
    main()
