import subprocess


def adb(sim, *args, input=None):
    return subprocess.run(["adb", "-s", sim.serial, *args], capture_output=True, text=True, timeout=30,
                          stdin=subprocess.DEVNULL if input is None else None, input=input)


def test_smoke(sim):
    r = adb(sim, "shell", "false")
    assert r.returncode == 1
    r = adb(sim, "shell", "echo a; echo b")
    assert r.stdout == "a\nb\n"
    assert sim.journal_commands() == ["false", "echo a; echo b"]
