"""The item list: tree navigation from the list, relational locators and the cart."""

import pytest

LIST = "com.orvanta.sample:id/item_list"


@pytest.fixture
def items(signed_in):
    """The item list, with the app's network traffic captured into .orvanta/logs/network_capture.log."""
    signed_in.start_network_capture()
    signed_in.tap("Items")
    signed_in.verify_text("Item 1", timeout=10)
    yield signed_in
    signed_in.stop_network_capture().execute()


def test_rows_are_read_through_the_list(items):
    rows = items.element(LIST).children()
    assert len(rows) > 5
    assert rows[0].get_all_text() == "Item 1 $5.99 Add"
    assert rows[1].get_all_text() == "Item 2 $6.99 Add"

    first = items.element(LIST).child(0)
    assert first.target == rows[0].target  # a navigated handle names its element by its bounds
    assert first.parent().target == items.element(LIST).child(0).parent().target


def test_add_an_item_by_walking_from_its_title(items):
    title = items.element("Item 1")
    price, add = title.sibling(1), title.sibling(2)
    assert price.get_text() == "$5.99"
    assert [handle.get_text() for handle in title.siblings()] == ["Item 1", "$5.99", "Add"]

    add.tap()
    items.verify_text("Added").verify_text("Cart: 1")
    items.element("Added").capture_element_screenshot("added_button")
    assert any("--> POST https://api.orvanta.test/v1/cart" in line for line in items.get_api_calls())


def test_add_items_by_their_place_next_to_the_title(items):
    assert items.right_of("Item 2").type("Button").get_text() == "Add"

    items.right_of("Item 2").text("Add").tap()
    items.right_of("Item 3").text("Add").tap()

    # Relational taps leave the held screen dump in place: give the screen time to show the new count.
    items.verify_text("Cart: 2", timeout=5)
    assert items.right_of("Item 2").type("Button").get_text() == "Added"
    assert items.right_of("Item 4").type("Button").get_text() == "Add"
    items.screenshot("cart_with_two_items")


def test_scroll_to_an_item_further_down(items):
    assert not items.is_present("Item 30")

    items.scroll_to_element("Item 30")

    items.verify_element_present("Item 30")
    assert items.below("Item 30").text("$").get_text() == "$34.99"
    items.screenshot("scrolled_to_item_30")
