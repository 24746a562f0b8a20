import threading

from orvanta.commands.core import BackCommand, TapCommand
from orvanta.runtime.queue import FlowContext


def test_queue_keeps_records_by_reference_in_order():
    context = FlowContext()
    assert context.commands == []
    a, b = TapCommand("a"), BackCommand()
    for record in (a, b, a, "not a record"):
        assert context.add_command(record) is None
    assert context.commands == [a, b, a, "not a record"]
    assert context.commands[0] is context.commands[2] is a


def test_clear_binds_a_new_list_and_leaves_the_old_one_intact():
    context = FlowContext()
    context.clear()
    empty = context.commands
    context.clear()
    assert context.commands == [] and context.commands is not empty
    context.add_command(TapCommand("a"))
    taken = context.commands
    context.clear()
    assert taken == [TapCommand("a")] and context.commands == []


def test_commands_is_the_live_list():
    context = FlowContext()
    context.commands.append(1)
    assert context.commands == [1]
    replacement = [2]
    context.commands = replacement
    context.add_command(3)
    assert replacement == [2, 3]


def test_appends_from_threads_while_clearing_lose_nothing_from_a_taken_list():
    context = FlowContext()
    seen = []

    def producer(tag):
        for i in range(2000):
            context.add_command((tag, i))

    def consumer():
        for _ in range(200):
            taken = context.commands
            context.clear()
            seen.extend(taken)

    threads = [threading.Thread(target=producer, args=(t,)) for t in range(4)] + [threading.Thread(target=consumer)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    seen.extend(context.commands)
    assert sorted(seen) == sorted((t, i) for t in range(4) for i in range(2000))


def test_a_queue_in_a_reference_cycle_is_collected():
    import gc

    freed = []

    class Record:
        def __del__(self):
            freed.append(True)

    context = FlowContext()
    record = Record()
    record.context = context
    context.add_command(record)
    del context, record
    gc.collect()
    assert freed == [True]
