import random
import re
import string

import pytest

import orvanta
from orvanta import fixture_maker as fm
from orvanta.fixture_maker import DataFactory

# What the same draws give when made directly on a random.Random: the reference every value must equal.
ALNUM = string.ascii_lowercase + string.digits
SPECIAL = "!@#$%^&*"
FIRST = ["Alice", "Bob", "Charlie", "Dana", "Eve", "Frank", "Grace", "Hank"]
LAST = ["Smith", "Johnson", "Williams", "Brown", "Jones", "Davis", "Miller"]


def ref_text(rng, charset, length, prefix=""):
    return prefix + "".join(rng.choices(charset, k=length))


def ref_password(rng, length=12, uppercase=True, digits=True, special=True):
    chars, pool = [rng.choice(string.ascii_lowercase)], string.ascii_lowercase
    for wanted, charset in ((uppercase, string.ascii_uppercase), (digits, string.digits), (special, SPECIAL)):
        if wanted:
            chars.append(rng.choice(charset))
            pool += charset
    if length - len(chars) > 0:
        chars += rng.choices(pool, k=length - len(chars))
    rng.shuffle(chars)
    return "".join(chars)


def ref_user(rng):
    return {
        "id": ref_text(rng, ALNUM, 8, "user_"),
        "email": "user_" + ref_text(rng, ALNUM, 8) + "@example.com",
        "username": "testuser_" + ref_text(rng, ALNUM, 6),
        "password": ref_password(rng),
        "phone": ref_text(rng, string.digits, 10, "+1"),
        "full_name": rng.choice(FIRST) + " " + rng.choice(LAST),
    }


def test_module_functions_follow_random_seed():
    random.seed(2024)
    got = [
        fm.random_string(),
        fm.random_string(5, prefix="p-", charset="xy"),
        fm.random_email(),
        fm.random_phone(country_code="+44", length=4),
        fm.random_username(),
        fm.random_password(),
        fm.random_password(6, special=False),
        fm.random_int(),
        fm.random_choice(["a", "b", "c"]),
    ]

    rng = random.Random(2024)
    assert got == [
        ref_text(rng, ALNUM, 8),
        ref_text(rng, "xy", 5, "p-"),
        "user_" + ref_text(rng, ALNUM, 8) + "@example.com",
        ref_text(rng, string.digits, 4, "+44"),
        "testuser_" + ref_text(rng, ALNUM, 6),
        ref_password(rng),
        ref_password(rng, 6, special=False),
        rng.randint(1, 10000),
        rng.choice(["a", "b", "c"]),
    ]


def test_factory_values_equal_python_draws_for_the_seed():
    factory = DataFactory(7, email_domain="test.invalid", phone_country_code="+49")
    got = [
        factory.user(),
        factory.random_string(3, prefix="r"),
        factory.random_int(5, 9),
        factory.password(1),
        factory.phone(length=3),
        factory.email(prefix="me"),
        factory.full_name(),
    ]

    rng = random.Random(7)
    user = ref_user(rng)
    user["email"] = user["email"].replace("example.com", "test.invalid")
    user["phone"] = "+49" + user["phone"][2:]
    assert got == [
        user,
        ref_text(rng, ALNUM, 3, "r"),
        rng.randint(5, 9),
        ref_password(rng, 1),
        ref_text(rng, string.digits, 3, "+49"),
        "me_" + ref_text(rng, ALNUM, 8) + "@test.invalid",
        rng.choice(FIRST) + " " + rng.choice(LAST),
    ]


@pytest.mark.parametrize(
    "make, pattern",
    [
        (lambda: fm.random_string(), r"[a-z0-9]{8}"),
        (lambda: fm.random_string(0, prefix="only"), r"only"),
        (lambda: fm.random_string(-3), r""),
        (lambda: fm.random_email(), r"user_[a-z0-9]{8}@example\.com"),
        (lambda: fm.random_email(domain="d.test", prefix=7), r"7_[a-z0-9]{8}@d\.test"),
        (lambda: fm.random_username(), r"testuser_[a-z0-9]{6}"),
        (lambda: fm.random_phone(), r"\+1[0-9]{10}"),
        (lambda: fm.random_password(0, uppercase=False, digits=False, special=False), r"[a-z]"),
        (lambda: fm.unique_id(), r"[0-9a-f]{8}"),
        (lambda: fm.unique_id(prefix="order"), r"order_[0-9a-f]{8}"),
        (lambda: DataFactory().username(prefix=""), r"_[a-z0-9]{6}"),
    ],
)
def test_value_shapes(make, pattern):
    assert re.fullmatch(pattern, make())


def test_empty_charset_means_alphanumeric():
    random.seed(3)
    with_empty = fm.random_string(20, charset="")
    random.seed(3)
    assert fm.random_string(20, charset=None) == with_empty


@pytest.mark.parametrize("length, size", [(12, 12), (2, 4), (4, 4), (30, 30)])
def test_passwords_hold_every_class(length, size):
    for make in (lambda: fm.random_password(length), lambda: DataFactory().password(length)):
        for _ in range(50):
            password = make()
            assert len(password) == size
            for charset in (string.ascii_lowercase, string.ascii_uppercase, string.digits, SPECIAL):
                assert set(password) & set(charset)


def test_password_without_classes_leaves_them_out():
    for _ in range(100):
        password = fm.random_password(16, special=False, uppercase="")
        assert not set(password) & set(SPECIAL + string.ascii_uppercase)
        assert set(password) & set(string.digits)


def test_random_int_covers_both_ends():
    random.seed(11)
    assert {fm.random_int(1, 3) for _ in range(200)} == {1, 2, 3}
    assert all(1 <= fm.random_int() <= 10000 for _ in range(200))


def test_timestamp_id_uses_whole_seconds_and_the_shared_generator(fake_clock):
    fake_clock.now = 1_700_000_123.9
    random.seed(5)
    assert fm.timestamp_id() == "ts_1700000123_" + ref_text(random.Random(5), ALNUM, 4)
    assert re.fullmatch(r"_1700000123_[a-z0-9]{4}", fm.timestamp_id(prefix=""))


def test_factory_timestamp_id_draws_its_suffix_from_the_factorys_generator(fake_clock):
    fake_clock.now = 1_700_000_123.9
    random.seed(7)
    shared_before = random.getstate()
    first, second = DataFactory(1).timestamp_id(prefix="run"), DataFactory(1).timestamp_id(prefix="run")
    assert first == second == "run_1700000123_" + ref_text(random.Random(1), ALNUM, 4)
    assert random.getstate() == shared_before  # the user's own generator has not moved


def test_module_functions_call_each_other_by_module_name(monkeypatch):
    monkeypatch.setattr(fm, "random_string", lambda length=8, **_: "X" * length)
    monkeypatch.setattr(fm, "unique_id", lambda *, prefix="": f"uid:{prefix}")
    assert fm.random_email() == "user_XXXXXXXX@example.com"
    assert fm.random_username() == "testuser_XXXXXX"
    assert fm.timestamp_id().endswith("_XXXX")
    assert DataFactory().unique_id(prefix="p") == "uid:p"


def test_same_seed_same_values_except_the_unseeded_ones():
    a, b = DataFactory(99), DataFactory(99)
    assert a.batch_users(3) == b.batch_users(3)
    for name in ("random_string", "random_int", "password", "phone", "email", "full_name"):
        assert getattr(a, name)() == getattr(b, name)()
    assert a.unique_id() != b.unique_id()

    a.unique_id()  # draws from no generator of the factory
    assert a.timestamp_id()[-4:] == b.timestamp_id()[-4:]  # the suffix is a seeded draw, the clock is not
    assert a.user() == b.user()


def test_overrides_replace_values_without_shifting_the_sequence():
    a, b = DataFactory(5), DataFactory(5)
    shared = ["same", "object"]
    overridden = a.user(email="fixed@x.test", role=shared)
    plain = b.user()

    assert list(overridden) == ["id", "email", "username", "password", "phone", "full_name", "role"]
    assert overridden["role"] is shared and overridden["email"] == "fixed@x.test"
    assert {k: v for k, v in overridden.items() if k not in ("email", "role")} == {
        k: v for k, v in plain.items() if k != "email"
    }
    assert a.user() == b.user()


def test_batches():
    factory = DataFactory(1)
    assert factory.batch_users(0) == [] and factory.batch_users(-2) == []
    token = object()
    first, second = factory.batch_users(2, token=token)
    assert first["token"] is token and second["token"] is token and first["id"] != second["id"]


def test_empty_domain_and_country_code_use_the_fields():
    factory = DataFactory(seed=3, email_domain="corp.test", phone_country_code="+33")
    assert factory.email(domain="").endswith("@corp.test")
    assert factory.phone(country_code="").startswith("+33")
    assert factory.phone(country_code="+7").startswith("+7")


def test_changing_seed_later_changes_nothing():
    a, b = DataFactory(8), DataFactory(8)
    a.seed = 9
    assert a.random_string(30) == b.random_string(30)


def test_subclass_operations_are_used_by_the_others():
    class Fixed(DataFactory):
        def _str(self, length=8, *, prefix=""):
            return f"{prefix}{'z' * length}"

        def full_name(self):
            return "A B"

    user = Fixed(1).user()
    assert user["id"] == "user_zzzzzzzz" and user["email"] == "user_zzzzzzzz@example.com"
    assert user["username"] == "testuser_zzzzzz" and user["full_name"] == "A B"
    assert Fixed().random_string(2, prefix="q") == "qzz"


def test_factory_is_a_data_class():
    factory = DataFactory(4, "mail.test")
    assert repr(factory) == "DataFactory(seed=4, email_domain='mail.test', phone_country_code='+1')"
    assert factory == factory and factory != DataFactory(4, "mail.test")
    assert isinstance(factory._rng, random.Random)
    with pytest.raises(TypeError):
        hash(factory)
    assert fm.FixtureMakerManager is DataFactory and orvanta.DataFactory is DataFactory


@pytest.mark.parametrize(
    "call, error",
    [
        (lambda: fm.random_choice([]), IndexError),
        (lambda: fm.random_int(5, 1), ValueError),
        (lambda: DataFactory().random_int(5, 1), ValueError),
        (lambda: DataFactory().batch_users("2"), TypeError),
        (lambda: DataFactory(seed=[1]), TypeError),
        (lambda: fm.random_string("8"), TypeError),
        (lambda: DataFactory().phone(length=2.5), TypeError),
        (lambda: fm.random_password("12"), TypeError),
    ],
)
def test_errors_of_the_underlying_operations_pass_through(call, error):
    with pytest.raises(error):
        call()
