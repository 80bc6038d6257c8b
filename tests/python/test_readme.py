"""The README's Python examples, run as printed: each `# NAME.py` block is saved as that
script, and each `$ COMMAND` block is run by the shell in their folder, its output compared
line for line with the text printed under it, but for what depends on the exact build of the
system's libraries they scan (see build_independent)."""
import os
import pathlib
import re
import subprocess
import sys

import pytest

SOURCE = pathlib.Path(os.environ.get("TABSCOUT_SOURCE_DIR", pathlib.Path(__file__).resolve().parents[2]))
README = SOURCE / "README.md"


def blocks():
    text = README.read_text()
    # The Python section: from its heading to the next one of its level.
    text = text[text.index("\n## Python\n"):]
    text = text[:text.index("\n## ", 1)]
    return re.findall(r"^```(\w*)\n(.*?)^```", text, flags=re.S | re.M)


def scripts():
    return {body.split("\n", 1)[0][2:].strip(): body for lang, body in blocks()
            if lang == "python" and body.startswith("# ") and body.split("\n", 1)[0].endswith(".py")}


def commands():
    out = []
    for lang, body in blocks():
        lines = body.splitlines()
        if lang == "" and lines and lines[0].startswith("$ python3 "):
            out.append((lines[0][2:], lines[1:]))
    return out


def build_independent(lines):
    """The lines without the numbers that change with each build of a library: addresses,
    counts of finds and the version in a file name. The equivalence tests compare those with
    what tabscout itself finds."""
    out = []
    for line in lines:
        line = re.sub(r"\b0x[0-9a-f]+\b", "0xADDRESS", line)
        line = re.sub(r"\b\d+ finds\b", "N finds", line)
        out.append(re.sub(r"\.so(\.\d+)+", ".so.VERSION", line))
    return out


def test_the_section_has_three_examples_each_run_by_a_command():
    assert sorted(scripts()) == ["addresses.py", "algorithms.py", "elf_folder.py"]
    assert sorted(command.split()[1] for command, _ in commands()) == sorted(scripts())


@pytest.mark.parametrize("command,expected", commands(), ids=lambda c: c if isinstance(c, str) else "")
def test_an_example_prints_what_the_readme_shows(command, expected, tmp_path):
    for word in command.split():
        if word.startswith("/") and not os.path.exists(word):
            pytest.skip(f"{word} is not on this system")
    for name, body in scripts().items():
        (tmp_path / name).write_text(body)
    # `python3` is the interpreter the module is built for (Debian's), whatever comes first
    # on the PATH.
    bin_dir = tmp_path / "bin"
    bin_dir.mkdir()
    (bin_dir / "python3").symlink_to(sys.executable)
    env = dict(os.environ, PATH=f"{bin_dir}:{os.environ['PATH']}")
    done = subprocess.run(["bash", "-o", "pipefail", "-c", command], cwd=tmp_path, env=env,
                          capture_output=True, text=True, timeout=300)
    assert done.returncode == 0, done.stderr
    assert build_independent(done.stdout.splitlines()) == build_independent(expected)
