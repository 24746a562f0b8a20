import os
import signal
import subprocess
import sys
import threading
import time

import pytest

from orvanta import _common

PY = sys.executable


def run_python(code):
    return _common.run([PY, "-c", code])


def test_returns_completed_process_with_args_and_outputs():
    args = [PY, "-c", "import sys; print('out'); print('err', file=sys.stderr)"]
    result = _common.run(args)
    assert isinstance(result, subprocess.CompletedProcess)
    assert result.args is args
    assert (result.returncode, result.stdout, result.stderr) == (0, "out\n", "err\n")


def test_large_output_on_both_streams_does_not_deadlock():
    code = (
        "import sys\n"
        "chunk = 'x' * 1023 + '\\n'\n"
        "for _ in range(2048):\n"
        "    sys.stdout.write(chunk); sys.stderr.write(chunk)\n"
    )
    result = run_python(code)
    assert len(result.stdout) == len(result.stderr) == 2 * 1024 * 1024


@pytest.mark.parametrize(
    "raw",
    [
        b"a\r\nb\rc\n",
        b"\r\r\n\n",
        b"ok\xff\xfe done",
        b"half \xe2\x82 cut",
        b"\xed\xa0\x80 surrogate, \xf4\x90\x80\x80 too big, \xc0\xaf overlong",
        "ünïcödé €".encode() + b"\xe2",
    ],
)
def test_output_is_decoded_like_python_with_ignore_and_newlines_normalised(raw):
    expected = raw.decode("utf-8", "ignore").replace("\r\n", "\n").replace("\r", "\n")
    result = run_python(f"import sys; sys.stdout.buffer.write({raw!r}); sys.stderr.buffer.write({raw!r})")
    assert result.stdout == expected
    assert result.stderr == expected
    assert _common.decode_output(raw) == expected


def test_decoding_matches_python_on_random_bytes():
    import random

    rng = random.Random(7)
    alphabet = [0x41, 0x0A, 0x0D, 0x80, 0xBF, 0xC2, 0xC0, 0xE0, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xA0, 0x9F, 0x90]
    for _ in range(3000):
        raw = bytes(rng.choice(alphabet) for _ in range(rng.randint(0, 12)))
        expected = raw.decode("utf-8", "ignore").replace("\r\n", "\n").replace("\r", "\n")
        assert _common.decode_output(raw) == expected, raw


def test_nonzero_exit_and_signal_are_returned_not_raised():
    assert run_python("raise SystemExit(3)").returncode == 3
    killed = run_python("import os, signal; os.kill(os.getpid(), signal.SIGKILL)")
    assert killed.returncode == -signal.SIGKILL


def test_program_that_cannot_start_raises_like_python(tmp_path):
    with pytest.raises(FileNotFoundError) as missing:
        _common.run(["orvanta-no-such-program-xyz", "x"])
    assert missing.value.errno == 2
    assert missing.value.filename == "orvanta-no-such-program-xyz"

    not_executable = tmp_path / "tool"
    not_executable.write_text("#!/bin/sh\n")
    with pytest.raises(PermissionError):
        _common.run([str(not_executable)])


def test_child_gets_default_sigpipe_and_inherits_no_extra_descriptors():
    # `yes | head` would hang forever if the child inherited Python's ignored SIGPIPE.
    result = _common.run(["sh", "-c", "yes | head -n 2"])
    assert result.stdout == "y\ny\n"
    read_end, write_end = os.pipe()
    os.set_inheritable(write_end, True)
    try:
        listing = _common.run(["sh", "-c", "ls /proc/self/fd"])
        assert str(write_end) not in listing.stdout.split()
    finally:
        os.close(read_end)
        os.close(write_end)


@pytest.mark.parametrize("argument", ["x\0", "\0", "a\0; touch {marker}"])
def test_an_argument_holding_nul_is_refused_before_anything_runs(tmp_path, argument):
    marker = tmp_path / "ran"
    with pytest.raises(ValueError, match="^embedded null byte$"):
        _common.run(["sh", "-c", f"touch {marker}", argument.format(marker=marker)])
    assert not marker.exists()


def test_an_argument_without_a_utf8_form_raises_pythons_encode_error(tmp_path):
    with pytest.raises(UnicodeEncodeError, match="surrogates not allowed"):
        _common.run(["sh", "-c", f"touch {tmp_path / 'ran'}", "a\udc80"])
    assert not (tmp_path / "ran").exists()


def test_python_threads_keep_running_while_the_runner_waits():
    ticks = []
    stop = threading.Event()

    def ticker():
        while not stop.is_set():
            ticks.append(time.monotonic())
            time.sleep(0.01)

    thread = threading.Thread(target=ticker)
    thread.start()
    try:
        run_python("import time; time.sleep(0.5)")
    finally:
        stop.set()
        thread.join()
    assert len(ticks) >= 10
