-- Money rows cannot be lost, even by the owner: no table is emptied, the
-- guards fire in replica mode too, and a row is reversed once, by exactly
-- its opposite.  Everything here is rolled back.
\set QUIET on
SET client_min_messages = warning;
BEGIN;
CREATE FUNCTION pg_temp.refused(stmt text, expected text) RETURNS void
    LANGUAGE plpgsql AS $$
BEGIN
    BEGIN
        EXECUTE stmt;
    EXCEPTION WHEN OTHERS THEN
        IF SQLERRM NOT LIKE '%' || expected || '%' THEN
            RAISE EXCEPTION '% was refused with "%", not "%"', stmt, SQLERRM, expected;
        END IF;
        RETURN;
    END;
    RAISE EXCEPTION 'the database accepted: %', stmt;
END
$$;

DO $$
DECLARE
    t text;
BEGIN
    FOREACH t IN ARRAY ARRAY['charges', 'ar_ledger', 'receipts', 'ap_ledger', 'gl_entries'] LOOP
        PERFORM pg_temp.refused(format('TRUNCATE billing.%I CASCADE', t), t || ' rows are never deleted');
    END LOOP;
    -- A table that only refers to a money table takes it along with CASCADE.
    PERFORM pg_temp.refused('TRUNCATE billing.bills CASCADE', 'rows are never deleted');
END
$$;

SET session_replication_role = replica;
DO $$ BEGIN
    PERFORM pg_temp.refused('UPDATE billing.charges SET hospital_fee = 0 WHERE charge_id = 1', 'never changed');
    PERFORM pg_temp.refused('DELETE FROM billing.receipts WHERE receipt_id = 1', 'never changed');
    PERFORM pg_temp.refused('TRUNCATE billing.ar_ledger CASCADE', 'never deleted');
    -- the reversal rules too
    PERFORM pg_temp.refused($q$INSERT INTO billing.ap_ledger (payable_id, entry_date, kind, amount, reverses_entry_id)
                               VALUES (1, '2012-03-31', 'ADJUSTMENT', -16000, 1)$q$, 'exactly its opposite');
END $$;
RESET session_replication_role;

DO $$
DECLARE
    r record;
BEGIN
    -- The fixture's reversals stand: charge 6 reverses charge 2, receipt 10
    -- receipt 9, ledger row 25 row 24.  Each again, or anything but the
    -- exact opposite, is refused.
    FOR r IN SELECT * FROM (VALUES
        -- a second reversal of a reversed charge
        ($q$INSERT INTO billing.charges (business_date, posted_at, patient_type, patient_id, admission_id, account_id,
                dept_code, revenue_code, quantity, hospital_fee, reverses_charge_id)
            VALUES ('2012-03-14', '2012-03-14 09:00', 'I', 1, 1, 10, 'LB', 'LB002', -2, -240, 2)$q$, 'already reversed'),
        -- double the amount
        ($q$INSERT INTO billing.charges (business_date, posted_at, patient_type, patient_id, admission_id, account_id,
                dept_code, revenue_code, quantity, hospital_fee, reverses_charge_id)
            VALUES ('2012-03-14', '2012-03-14 09:00', 'I', 1, 1, 10, 'LB', 'LB001', -1, -500, 1)$q$, 'exactly its opposite'),
        -- the amount but not the quantity
        ($q$INSERT INTO billing.charges (business_date, posted_at, patient_type, patient_id, admission_id, account_id,
                dept_code, revenue_code, quantity, hospital_fee, reverses_charge_id)
            VALUES ('2012-03-14', '2012-03-14 09:00', 'I', 1, 1, 10, 'LB', 'LB001', 1, -250, 1)$q$, 'exactly its opposite'),
        ($q$INSERT INTO billing.receipts (receipt_no, receipt_date, received_at, cashier, section, dept_code, account_id,
                payer, pay_mode, amount, reverses_receipt_id)
            VALUES ('RC-X1', '2012-03-15', '2012-03-15 17:00', 'JANE DOE', 'Hospital', 'IP', 2, 'X', 'CASH', -100, 9)$q$, 'already reversed'),
        ($q$INSERT INTO billing.receipts (receipt_no, receipt_date, received_at, cashier, section, dept_code, account_id,
                payer, pay_mode, amount, reverses_receipt_id)
            VALUES ('RC-X2', '2012-03-15', '2012-03-15 17:00', 'JANE DOE', 'Hospital', 'IP', 2, 'X', 'CASH', -4100, 1)$q$, 'exactly its opposite'),
        ($q$INSERT INTO billing.ar_ledger (entry_date, entered_at, bill_id, kind, adj_type, hospital_amount, reverses_entry_id)
            VALUES ('2012-03-16', '2012-03-16 10:00', 1, 'ADJUSTMENT', 'WO', 100, 24)$q$, 'already reversed'),
        ($q$INSERT INTO billing.ar_ledger (entry_date, entered_at, bill_id, kind, adj_type, hospital_amount, reverses_entry_id)
            VALUES ('2012-03-16', '2012-03-16 10:00', 1, 'ADJUSTMENT', 'WO', 4050, 5)$q$, 'same bill'),
        ($q$INSERT INTO billing.ar_ledger (entry_date, entered_at, bill_id, kind, adj_type, hospital_amount, reverses_entry_id)
            VALUES ('2012-03-16', '2012-03-16 10:00', 3, 'ADJUSTMENT', 'WO', 8100, 5)$q$, 'exactly its opposite')
        ) AS x(stmt, expected) LOOP
        PERFORM pg_temp.refused(r.stmt, r.expected);
    END LOOP;

    -- The exact opposite of a row not yet reversed is taken.
    INSERT INTO billing.charges (business_date, posted_at, patient_type, patient_id, admission_id, bill_id,
            account_id, dept_code, revenue_code, quantity, hospital_fee, reverses_charge_id)
    VALUES ('2012-03-14', '2012-03-14 09:00', 'I', 1, 1, 1, 10, 'LB', 'LB001', -1, -250, 1);
    INSERT INTO billing.ar_ledger (entry_date, entered_at, bill_id, kind, adj_type, hospital_amount, reverses_entry_id)
    VALUES ('2012-03-16', '2012-03-16 10:00', 3, 'DISCOUNT', 'SC', 4050, 5);
END
$$;

-- A reversal that moves money: the exact opposite amounts of a row, booked
-- on another stay, account, bill, department or code (and dated years
-- later), is refused; each field alone is enough.  Charge 4 is stay 1's
-- room charge on bill 1, account 10; receipt 2 is account 4's
-- in-patient payment; ledger row 3 pays bill 2 with receipt 1.
DO $$
DECLARE
    r record;
    charge text := $q$INSERT INTO billing.charges (business_date, posted_at, patient_type, patient_id,
            admission_id, visit_id, bill_id, account_id, dept_code, revenue_code, doctor_id, quantity,
            hospital_fee, reverses_charge_id)
        VALUES ('2015-06-01', '2015-06-01 09:00', %s, -5, -5000, 4)$q$;
    receipt text := $q$INSERT INTO billing.receipts (receipt_no, receipt_date, received_at, cashier, section,
            dept_code, account_id, payer, pay_mode, amount, reverses_receipt_id)
        VALUES ('RC-R', '2015-06-01', '2015-06-01 09:00', 'X', %s, -10000, 2)$q$;
    ledger text := $q$INSERT INTO billing.ar_ledger (entry_date, entered_at, bill_id, kind, adj_type, receipt_id,
            hospital_amount, professional_amount, reverses_entry_id)
        VALUES ('2015-06-01', '2015-06-01 09:00', %s, 1850, 200, 3)$q$;
    payable text := $q$INSERT INTO billing.ap_ledger (payable_id, entry_date, kind, amount, reverses_entry_id)
        SELECT %s, '2015-06-01', %s, -amount, entry_id FROM billing.ap_ledger WHERE entry_id = 1$q$;
BEGIN
    FOR r IN SELECT * FROM (VALUES
        -- the attack: another patient's stay, another department
        (format(charge, $v$'I', 2, 2, NULL, 1, 10, 'AP', 'LB001', NULL$v$)),
        (format(charge, $v$'I', 1, 2, NULL, 1, 10, 'RB', 'RB001', NULL$v$)),
        (format(charge, $v$'I', 1, 1, NULL, 2, 10, 'RB', 'RB001', NULL$v$)),
        (format(charge, $v$'I', 1, 1, NULL, 1, 2, 'RB', 'RB001', NULL$v$)),
        (format(charge, $v$'I', 1, 1, NULL, 1, 10, 'RB', 'LB001', NULL$v$)),
        (format(charge, $v$'I', 1, 1, NULL, 1, 10, 'LB', 'RB001', NULL$v$)),
        (format(charge, $v$'I', 1, 1, NULL, NULL, 10, 'RB', 'RB001', NULL$v$)),
        (format(charge, $v$'I', 1, 1, NULL, 1, 10, 'RB', 'RB001', 1$v$)),
        (format(receipt, $v$'Hospital', 'IP', 2, 'REYES, ANA', 'CASH'$v$)),
        (format(receipt, $v$'Hospital', 'LB', 4, 'REYES, ANA', 'CASH'$v$)),
        (format(receipt, $v$'Multi Diagnostic', 'IP', 4, 'REYES, ANA', 'CASH'$v$)),
        (format(receipt, $v$'Hospital', 'IP', 4, 'REYES, ANA', 'CARD'$v$)),
        (format(ledger, $v$3, 'PAYMENT', NULL, 1$v$)),
        (format(ledger, $v$2, 'ADJUSTMENT', 'WO', NULL$v$)),
        (format(ledger, $v$2, 'PAYMENT', NULL, 2$v$)),
        (format(payable, 2, $v$(SELECT kind FROM billing.ap_ledger WHERE entry_id = 1)$v$)),
        (format(payable, '(SELECT payable_id FROM billing.ap_ledger WHERE entry_id = 1)', $v$'ADJUSTMENT'$v$))
        ) AS x(stmt) LOOP
        PERFORM pg_temp.refused(r.stmt, 'must mirror it');
    END LOOP;
    -- The mirror of each is taken.
    EXECUTE format(charge, $v$'I', 1, 1, NULL, 1, 10, 'RB', 'RB001', NULL$v$);
    EXECUTE format(receipt, $v$'Hospital', 'IP', 4, 'REYES, ANA', 'CASH'$v$);
    EXECUTE format(ledger, $v$2, 'PAYMENT', NULL, 1$v$);
    EXECUTE format(payable, '(SELECT payable_id FROM billing.ap_ledger WHERE entry_id = 1)',
                   '(SELECT kind FROM billing.ap_ledger WHERE entry_id = 1)');
END
$$;
ROLLBACK;
