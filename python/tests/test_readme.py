# The README's Python example prints what the README shows.
import re
import shutil
import subprocess
import sys


def test_readme_example_prints_what_the_readme_shows(source_dir, tmp_path):
    section = (source_dir / "README.md").read_text().split("## zm for Python\n", 1)[1].split("\n## ", 1)[0]
    script, shown = re.search(r"```python\n(.*?)```\n\nprints\n\n```text\n(.*?)```", section, re.S).groups()
    (tmp_path / "examples").mkdir()
    shutil.copy(source_dir / "examples" / "router.bin", tmp_path / "examples")
    run = subprocess.run([sys.executable, "-c", script], cwd=tmp_path, capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    assert run.stdout == shown
