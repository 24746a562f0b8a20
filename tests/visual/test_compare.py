"""compare_screenshots on synthetic images, against the pixel-by-pixel definition."""

import random
import sys
from pathlib import Path

import pytest
from PIL import Image

from orvanta.visual import ScreenshotDiff, compare_screenshots

RED = (255, 0, 0)
BLACK = (0, 0, 0)

# (baseline pixels changed, baseline options, threshold, diff_pixels, diff_ratio, match)
CASES = [
    ("identical", {}, {}, 0.01, 0, 0.0, True),
    ("one in a hundred", {(3, 3): BLACK}, {}, 0.01, 1, 0.01, True),
    ("two in a hundred", {(3, 3): BLACK, (9, 9): BLACK}, {}, 0.01, 2, 0.02, False),
    ("identical at zero", {}, {}, 0.0, 0, 0.0, True),
    ("one at zero", {(0, 0): BLACK}, {}, 0.0, 1, 0.01, False),
    ("identical below zero", {}, {}, -0.5, 0, 0.0, False),
    ("all differ, anything goes", {}, {"colour": (10, 20, 30)}, 1, 100, 1.0, True),
    ("one channel by one", {(5, 5): (10, 20, 32)}, {}, 0.005, 1, 0.01, False),
]


@pytest.mark.parametrize("name, pixels, options, threshold, diff_pixels, ratio, match", CASES,
                         ids=[case[0] for case in CASES])
def test_comparison_table(make_image, name, pixels, options, threshold, diff_pixels, ratio, match):
    actual = make_image("actual.png")
    baseline = make_image("baseline.png", pixels=pixels, **options)
    result = compare_screenshots(actual, str(baseline), threshold=threshold)
    assert result == ScreenshotDiff(match, ratio, diff_pixels, 100, None)
    assert type(result.diff_ratio) is float and type(result.match) is bool


def test_alpha_and_palette_take_no_part(make_image):
    actual = make_image("actual.png", mode="RGBA", colour=(10, 20, 31, 255))
    faded = make_image("faded.png", mode="RGBA", colour=(10, 20, 31, 7))
    palette = Image.new("P", (10, 10), 0)
    palette.putpalette([10, 20, 31] + [0] * 765)
    palette.save(actual.parent / "palette.png")
    assert compare_screenshots(actual, faded).diff_pixels == 0
    assert compare_screenshots(actual, actual.parent / "palette.png").diff_pixels == 0


def test_a_baseline_of_another_size_is_resized_to_the_actual_one(make_image, visual_log):
    actual = make_image("actual.png", size=(20, 10))
    baseline = make_image("baseline.png", size=(40, 20))
    result = compare_screenshots(actual, baseline)
    assert (result.total_pixels, result.diff_pixels, result.match) == (200, 0, True)
    assert visual_log() == [
        ("WARNING", "visual:resize baseline resized from original to (20, 10) to match actual"),
        ("INFO", "visual:compare match=True diff=0.0000 threshold=0.0100 pixels=0/200"),
    ]


def test_the_diff_image_marks_differences_in_red_over_grey(make_image, tmp_path, visual_log):
    actual = make_image("actual.png", pixels={(1, 2): (200, 100, 50)})
    baseline = make_image("baseline.png", pixels={(4, 4): BLACK})
    target = tmp_path / "deep" / "er" / "diff.png"
    result = compare_screenshots(actual, baseline, diff_output_path=str(target))
    assert result.diff_image_path == target and isinstance(result.diff_image_path, Path)
    diff = Image.open(target)
    assert diff.mode == "RGB" and diff.size == (10, 10)
    assert diff.getpixel((4, 4)) == RED and diff.getpixel((1, 2)) == RED
    assert diff.getpixel((0, 0)) == (20, 20, 20)  # (10 + 20 + 31) // 3
    assert visual_log()[-1] == ("INFO", "visual:compare match=False diff=0.0200 threshold=0.0100 pixels=2/100")


def test_without_a_diff_path_nothing_is_written(make_image, tmp_path):
    actual, baseline = make_image("actual.png"), make_image("baseline.png", pixels={(0, 0): BLACK})
    before = sorted(tmp_path.iterdir())
    assert compare_screenshots(actual, baseline).diff_image_path is None
    assert sorted(tmp_path.iterdir()) == before


def python_reference(actual_path, baseline_path):
    """The comparison as defined: lists of RGB triples compared side by side, and the diff image's pixels."""
    actual = Image.open(actual_path).convert("RGB")
    baseline = Image.open(baseline_path).convert("RGB")
    if actual.size != baseline.size:
        baseline = baseline.resize(actual.size, Image.LANCZOS)
    a, b = list(actual.get_flattened_data()), list(baseline.get_flattened_data())
    diff = sum(1 for x, y in zip(a, b) if x != y)
    image = [RED if x != y else ((x[0] + x[1] + x[2]) // 3,) * 3 for x, y in zip(a, b)]
    return diff, image


@pytest.mark.parametrize("size, baseline_size, share", [((37, 23), (37, 23), 0.003), ((64, 33), (64, 33), 0.5),
                                                         ((31, 17), (29, 19), 0.1), ((1, 1), (1, 1), 1.0)])
def test_random_images_match_the_definition(tmp_path, size, baseline_size, share):
    rng = random.Random(f"{size}{share}")
    actual = Image.new("RGB", size)
    actual.putdata([tuple(rng.randrange(256) for _ in range(3)) for _ in range(size[0] * size[1])])
    baseline = actual.resize(baseline_size) if baseline_size != size else actual.copy()
    for index in range(baseline_size[0] * baseline_size[1]):
        if rng.random() < share:
            x, y = index % baseline_size[0], index // baseline_size[0]
            r, g, b = baseline.getpixel((x, y))
            baseline.putpixel((x, y), (r, g, b ^ 1))
    actual.save(tmp_path / "a.png")
    baseline.save(tmp_path / "b.png")
    diff, image = python_reference(tmp_path / "a.png", tmp_path / "b.png")
    result = compare_screenshots(tmp_path / "a.png", tmp_path / "b.png", diff_output_path=tmp_path / "d.png")
    assert (result.diff_pixels, result.total_pixels) == (diff, size[0] * size[1])
    assert result.diff_ratio == diff / (size[0] * size[1])
    assert list(Image.open(tmp_path / "d.png").get_flattened_data()) == image


MODE_PAIRS = [("RGB", "RGB"), ("RGBA", "RGBA"), ("RGB", "RGBA"), ("RGBA", "L"), ("P", "RGB"), ("LA", "RGBA")]


def random_image(rng, mode, size):
    image = Image.new("RGBA", size)
    image.putdata([(rng.choice((0, 9)), rng.choice((0, 200)), 31, rng.randrange(256)) for _ in range(size[0] * size[1])])
    return image.convert(mode) if mode != "P" else image.convert("RGB").quantize(8)


@pytest.mark.parametrize("lend", [True, False], ids=["pixels lent in place", "pixels copied"])
@pytest.mark.parametrize("modes", MODE_PAIRS, ids=["-".join(pair) for pair in MODE_PAIRS])
def test_every_image_mode_counts_as_its_rgb_conversion(tmp_path, monkeypatch, modes, lend):
    if not lend:
        monkeypatch.setattr(Image.Image, "__arrow_c_array__", lambda self, *a: 1 / 0, raising=False)
    rng = random.Random(str(modes))
    for name, mode in zip(("a.png", "b.png"), modes):
        random_image(rng, mode, (41, 13)).save(tmp_path / name)
    diff, _ = python_reference(tmp_path / "a.png", tmp_path / "b.png")
    result = compare_screenshots(tmp_path / "a.png", tmp_path / "b.png")
    assert (result.diff_pixels, result.total_pixels) == (diff, 41 * 13)
    assert diff > 0


def test_errors_of_the_image_library_and_file_system_pass_unchanged(make_image, tmp_path):
    actual = make_image("actual.png")
    with pytest.raises(FileNotFoundError):
        compare_screenshots(actual, tmp_path / "missing.png")
    (tmp_path / "text.png").write_text("not an image")
    with pytest.raises(Exception) as raised:
        compare_screenshots(tmp_path / "text.png", actual)
    assert type(raised.value).__name__ == "UnidentifiedImageError"
    (tmp_path / "file").write_text("")
    with pytest.raises(OSError):
        compare_screenshots(actual, actual, diff_output_path=tmp_path / "file" / "diff.png")


def test_screenshot_diff_is_a_frozen_value_record():
    import dataclasses

    record = ScreenshotDiff(True, 0.0, 0, 4)
    assert record.diff_image_path is None
    assert record == ScreenshotDiff(match=True, diff_ratio=0.0, diff_pixels=0, total_pixels=4, diff_image_path=None)
    assert hash(record) == hash(ScreenshotDiff(True, 0.0, 0, 4, None))
    assert repr(record) == ("ScreenshotDiff(match=True, diff_ratio=0.0, diff_pixels=0, total_pixels=4, "
                            "diff_image_path=None)")
    with pytest.raises(dataclasses.FrozenInstanceError):
        record.match = False
    with pytest.raises(dataclasses.FrozenInstanceError):
        record.note = "x"
    assert ScreenshotDiff.__doc__ == "Result of comparing two screenshots."


def test_without_pillow_the_comparison_asks_for_it_before_opening_any_file(monkeypatch, tmp_path):
    monkeypatch.setitem(sys.modules, "PIL", None)
    monkeypatch.setitem(sys.modules, "PIL.Image", None)
    with pytest.raises(ImportError) as raised:
        compare_screenshots(tmp_path / "missing.png", tmp_path / "missing too.png")
    assert str(raised.value) == ("Pillow is required for visual regression testing. Install it with: "
                                 "pip install pillow")
    assert isinstance(raised.value.__cause__, ImportError)
