"""The output console: lines, colours, read-only state, and writes from worker threads."""

import threading

import pytest


def lines_with_tags(console):
    """(text, tags) of each console line written after the ready text; a line's tags cover it whole."""
    lines = []
    last = int(console.index("end-1c").split(".")[0])
    for line in range(2, last):
        start = f"{line}.4" if line == 2 else f"{line}.0"  # the first one continues the prompt line
        tags = set(console.tag_names(start))
        assert all(set(console.tag_names(f"{line}.{column}")) == tags
                   for column in range(int(start.split(".")[1]), int(console.index(f"{line}.end").split(".")[1]) + 1))
        lines.append((console.get(start, f"{line}.end"), "+".join(sorted(tags))))
    return lines


def test_lines_colours_and_state(studio, tk_root):
    window = studio()
    console = window.output_console
    window.log_to_console("first")
    window.log_to_console("it failed", is_error=True)
    window.log_to_console("one\ntwo\nthree", True)
    window.log_to_console("not found", is_warning=True)
    window.log_to_console("both", is_error=True, is_warning=True)  # an error above all
    window.log_to_console("after")
    assert console.get("1.0", "end-1c") == (
        "Python IDLE console ready.\n>>> first\nit failed\none\ntwo\nthree\nnot found\nboth\nafter\n")
    assert lines_with_tags(console) == [("first", "normal"), ("it failed", "error"), ("one", "error"),
                                        ("two", "error"), ("three", "error"), ("not found", "warning"),
                                        ("both", "error"), ("after", "normal")]
    assert console.tag_cget("normal", "foreground") == "#88FF88"
    assert console.tag_cget("error", "foreground") == "#FF5555"
    assert console.tag_cget("warning", "foreground") == "#F59E0B"
    assert console.cget("state") == "disabled"
    console.focus_force()
    tk_root.pump()
    console.event_generate("<KeyPress-x>", when="now")  # the user cannot type into it
    assert console.get("1.0", "end-1c").endswith("after\n")


def test_console_shows_its_last_line(studio, tk_root):
    window = studio()
    for number in range(60):
        window.log_to_console(f"line {number}")
    tk_root.pump()
    assert window.output_console.yview()[1] == 1.0
    assert window.output_console.bbox("end-2c") is not None


def test_text_must_be_a_str(studio):
    window = studio()
    with pytest.raises(TypeError):
        window.log_to_console(42)


def test_worker_threads_post_their_lines_to_the_tk_thread(threads_without_gc, studio, tk_root):
    window = studio()
    console = window.output_console
    inserts = []
    real_insert = console.insert

    def insert(*args):
        inserts.append(threading.current_thread() is threading.main_thread())
        return real_insert(*args)

    console.insert = insert
    workers = []

    def start_workers():
        for number in range(4):
            worker = threading.Thread(
                target=lambda n=number: [window.log_to_console(f"worker {n} line {i}", is_error=n == 3)
                                         for i in range(5)],
                daemon=True)
            workers.append(worker)
            worker.start()

    window.root.after(0, start_workers)
    tk_root.run_until(lambda: console.get("1.0", "end").count("\n") >= 22)
    for worker in workers:
        worker.join(5)
    text = console.get("1.0", "end-1c")
    for number in range(4):  # each worker's lines in its order of posting
        lines = [line for line in text.splitlines() if line.startswith(f"worker {number} ")
                 or line.startswith(f">>> worker {number} ")]
        assert [line.rsplit(" ", 1)[1] for line in lines] == ["0", "1", "2", "3", "4"]
    assert inserts and all(inserts)
    assert [text for text, tag in lines_with_tags(console) if tag == "error"] == [f"worker 3 line {i}" for i in range(5)]
