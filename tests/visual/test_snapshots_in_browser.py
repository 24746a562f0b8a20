"""Snapshots of a real browser page: the baseline is created, matched, then a changed page mismatches."""

import pytest
from PIL import Image

from orvanta.errors import VisualDifferenceError
from orvanta.visual import VisualTester

PAGE = """<!doctype html><html><head><style>
body { margin: 0; background: #ffffff; font: 16px sans-serif; }
#banner { height: 60px; background: #1565c0; color: #ffffff; }
</style></head><body><div id="banner">Orders</div><p>Three orders are waiting.</p></body></html>"""


def test_snapshot_baseline_created_matched_and_mismatched(open_page, tmp_path):
    driver = open_page(PAGE)
    tester = VisualTester(driver, tmp_path / "baselines", tmp_path / "artifacts")

    assert tester.assert_snapshot("orders::page") is None
    baseline = tmp_path / "baselines" / "orders__page.png"
    assert baseline.read_bytes() == (tmp_path / "artifacts" / "screenshots" / "visual" / "orders__page.png").read_bytes()

    matched = tester.assert_snapshot("orders::page", threshold=0.0)
    assert matched.match is True and matched.diff_pixels == 0

    driver.execute_script("document.getElementById('banner').style.background = '#c62828'")
    with pytest.raises(VisualDifferenceError, match=r"^Visual regression detected for snapshot orders::page: diff=0\.\d{4}$"):
        tester.assert_snapshot("orders::page")
    diff = Image.open(tmp_path / "artifacts" / "screenshots" / "visual" / "orders__page_diff.png").convert("RGB")
    assert diff.getpixel((5, 5)) == (255, 0, 0)  # inside the banner
    assert diff.getpixel((5, diff.size[1] - 5)) != (255, 0, 0)  # the page below it is unchanged
